// The temporary home of a test program: made once, removed at the end by the process that made it
// (a child that leaves with exit() does not take it away from its parent).

#include "support/testhome.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pelrin::test {

namespace {

class TemporaryHome {
public:
    TemporaryHome() : m_owner(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelrin-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("pelrin tests: no temporary home folder");
            std::abort();   // running on with the real home folder is what this prevents
        }
        m_root = pattern;
    }
    ~TemporaryHome()
    {
        if (::getpid() != m_owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    pid_t m_owner;
};

TemporaryHome& Home()
{
    static TemporaryHome home;
    return home;
}

void MakeAndPoint(const char* variable, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::setenv(variable, folder.c_str(), 1);
}

} // namespace

const std::string& IsolateHome()
{
    const std::string& root = Home().Root();
    MakeAndPoint("HOME", root + "/home");
    MakeAndPoint("XDG_STATE_HOME", root + "/state");
    MakeAndPoint("XDG_CONFIG_HOME", root + "/config");
    return root;
}

void FreshHome()
{
    const std::string& root = Home().Root();
    for (const char* sub : {"/home", "/state", "/config"}) {
        std::error_code ec;
        std::filesystem::remove_all(root + sub, ec);
    }
    IsolateHome();
}

std::string HomeFolder() { return Home().Root() + "/home"; }
std::string StateHome() { return Home().Root() + "/state"; }
std::string ConfigHome() { return Home().Root() + "/config"; }

} // namespace pelrin::test
