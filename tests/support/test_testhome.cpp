// The temporary home every test program runs in: the three variables point into it, never at the
// user's own folders, and FreshHome empties it.

#include "support/testhome.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(TestHome, EveryVariablePointsIntoTheTemporaryHome)
{
    // Set before the first test by the environment every test program links; nothing here sets them.
    EXPECT_EQ(Variable("HOME"), pelrin::test::HomeFolder());
    EXPECT_EQ(Variable("XDG_STATE_HOME"), pelrin::test::StateHome());
    EXPECT_EQ(Variable("XDG_CONFIG_HOME"), pelrin::test::ConfigHome());
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        EXPECT_NE(Variable("HOME"), std::string(pw->pw_dir));
    }
}

TEST(TestHome, FreshHomeEmptiesTheFolders)
{
    { std::ofstream(pelrin::test::StateHome() + "/left") << "x"; }
    pelrin::test::FreshHome();
    EXPECT_TRUE(std::filesystem::is_directory(pelrin::test::StateHome()));
    EXPECT_TRUE(std::filesystem::is_empty(pelrin::test::StateHome()));
}

} // namespace
