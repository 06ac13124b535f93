#pragma once

// A fresh temporary folder for each test, with XDG_CONFIG_HOME pointing at a settings folder inside
// it that does not exist yet. The real ~/.config is never touched.

#include "settings/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace pelrin::testing_support {

// Sets an environment variable for the life of the object, then restores the old state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value)
    {
        if (value == nullptr)
            ::unsetenv(m_name.c_str());
        else
            ::setenv(m_name.c_str(), value, 1);
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelrin-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_xdg.Set((m_root / "config").c_str());
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path ConfigFolder() const { return m_root / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigFolder() / kSettingsFileName; }

    static void WriteText(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ASSERT_TRUE(out.good()) << path;
    }

    static std::string ReadText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The names in a folder, to see that no temporary file was left behind.
    static std::set<std::string> Listing(const std::filesystem::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Reads one value with the program's buffer size.
    static std::string Read(const std::string& key, const std::string& section = kSettingsSection)
    {
        std::string value;
        GetPrivateProfileString(section, key, "", value, kSettingsValueSize, kSettingsFileName);
        return value;
    }

    static bool Write(const std::string& key, const std::string& value,
                      const std::string& section = kSettingsSection)
    {
        return WritePrivateProfileString(section, key, value, kSettingsFileName);
    }

    // What a settings folder holds after writes: the file and the writers' lock file.
    static std::set<std::string> FileAndLock()
    {
        return {kSettingsFileName, std::string(".") + kSettingsFileName + ".lock"};
    }

private:
    std::filesystem::path m_root;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", nullptr};
};

} // namespace pelrin::testing_support
