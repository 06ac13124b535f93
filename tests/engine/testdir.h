#pragma once

// TestDir: a fresh temporary directory for one test, removed with everything in it afterwards.
// Entries are given by relative paths: "a/" is a directory, "l -> t" a symbolic link to t,
// anything else a file. Names are bytes.

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelrin::testing {

class TestDir {
public:
    TestDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelrin-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }

    ~TestDir()
    {
        // Give back every permission a test took away, so that everything can be removed.
        std::error_code ec;
        ::chmod(m_path.c_str(), 0700);
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->symlink_status(ec).type() == std::filesystem::file_type::directory)
                ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(m_path, ec);
    }

    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

    // Creates one entry as described above; a file gets content (or its own name).
    void create(const std::string& entry, const std::string& content = {}) const
    {
        // Directories on the way are made first.
        const std::size_t slash = entry.substr(0, entry.find(" -> ")).rfind('/');
        if (slash != std::string::npos && slash > 0)
            std::filesystem::create_directories(*this / entry.substr(0, slash));
        const std::size_t arrow = entry.find(" -> ");
        if (arrow != std::string::npos) {
            const std::string link = *this / entry.substr(0, arrow);
            if (::symlink(entry.substr(arrow + 4).c_str(), link.c_str()) != 0)
                throw std::runtime_error("symlink failed: " + link);
            return;
        }
        if (!entry.empty() && entry.back() == '/') {
            std::filesystem::create_directories(*this / entry);
            return;
        }
        std::ofstream out(*this / entry, std::ios::binary);
        out << (content.empty() ? entry : content);
        if (!out)
            throw std::runtime_error("cannot create " + entry);
    }

    void createAll(const std::vector<std::string>& entries) const
    {
        for (const std::string& entry : entries)
            create(entry);
    }

    std::string read(const std::string& rel) const { return ReadFile(*this / rel); }

    // Every entry below the directory, sorted, in the form create() takes.
    std::vector<std::string> list() const
    {
        std::vector<std::string> out;
        ListInto(m_path, "", &out);
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The text of a file with every occurrence of dir and a '/' written as "{D}", so that expected
    // results files can be written without the temporary folder's name.
    static std::string ReadWithDirAsPlaceholder(const std::string& path, const std::string& dir)
    {
        std::string text = ReadFile(path);
        const std::string prefix = dir + "/";
        for (std::size_t at = text.find(prefix); at != std::string::npos;
             at = text.find(prefix, at)) {
            text.replace(at, prefix.size(), "{D}");
            at += 3;
        }
        return text;
    }

    // The names in dir in the order readdir gives them, without "." and "..".
    static std::vector<std::string> ReaddirOrder(const std::string& dir)
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            return names;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
        return names;
    }

private:
    static void ListInto(const std::string& dir, const std::string& prefix,
                         std::vector<std::string>* out)
    {
        for (const std::string& name : ReaddirOrder(dir)) {
            const std::string full = dir + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            if (S_ISLNK(st.st_mode)) {
                std::string target(4096, '\0');
                const ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
                target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                out->push_back(prefix + name + " -> " + target);
            } else if (S_ISDIR(st.st_mode)) {
                out->push_back(prefix + name + "/");
                ListInto(full, prefix + name + "/", out);
            } else {
                out->push_back(prefix + name);
            }
        }
    }

    std::string m_path;
};

} // namespace pelrin::testing
