/*
 * Tests the directory-entry helpers. AbsoluteEntry turns typed text into an absolute path, using
 * the working directory and home directory it is given. HomeDirectory reads HOME. CheckDirectory
 * sorts a path into kOpens, kMissing or kUnreadable, and writes a reason string through its
 * pointer. TestDir builds the trees, where a trailing slash makes a directory and "a -> b" makes a
 * link.
 */
#include "util/direntry.h"

#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace pelrin {
namespace {

using testing::TestDir;

// Every case uses the same working and home directories. Only a lone "~" or a leading "~/" expands
// to home; "~name" stays relative. "." and repeated or trailing slashes are removed, while ".." is
// kept as typed.
TEST(AbsoluteEntry, MakesTypedEntriesAbsolute)
{
    struct Case {
        const char* label;
        const char* typed;
        const char* absolute;
    } const cases[] = {
        {"absolute stays", "/srv/music", "/srv/music"},
        {"home alone", "~", "/home/ann"},
        {"below home", "~/Music/Rock", "/home/ann/Music/Rock"},
        {"tilde name is relative", "~bob/x", "/work/dir/~bob/x"},
        {"tilde inside is a character", "/m/~/x", "/m/~/x"},
        {"relative", "Music", "/work/dir/Music"},
        {"dot slash", "./Music/", "/work/dir/Music"},
        {"dot", ".", "/work/dir"},
        {"dot dot kept", "../Music", "/work/dir/../Music"},
        {"doubled and trailing slashes", "//srv///music//", "/srv/music"},
        {"root", "/", "/"},
        {"root of many slashes", "///", "/"},
        {"backslash is a name character", "a\\b", "/work/dir/a\\b"},
        {"spaces stay", " x ", "/work/dir/ x "},
    };
    // The label is streamed into the failure message so the failing row can be seen.
    for (const Case& c : cases)
        EXPECT_EQ(AbsoluteEntry(c.typed, "/work/dir", "/home/ann"), c.absolute) << c.label;
}

// An empty home turns off tilde expansion, so "~/x" is joined to the working directory like any
// relative name.
TEST(AbsoluteEntry, WithoutHomeATildeIsAName)
{
    EXPECT_EQ(AbsoluteEntry("~/x", "/w", ""), "/w/~/x");
}

TEST(HomeDirectory, TakesAnAbsoluteHome)
{
    // The value is copied into saved because setenv may replace the string that getenv's pointer
    // refers to.
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/some/where", 1);
    EXPECT_EQ(HomeDirectory(), "/some/where");
    ::setenv("HOME", "relative", 1);
    // Only the rejection of a relative HOME is checked here, not what is returned in its place.
    EXPECT_NE(HomeDirectory(), "relative");
    // HOME is put back as it was, or removed if it was unset, so later tests see the original
    // environment.
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(CheckDirectory, TellsWhatIsThere)
{
    TestDir dir;
    // The names cover a directory, a file, a dangling link and a link to the directory.
    dir.createAll({"music/", "song.mp3", "broken -> nowhere", "link -> music"});
    struct Case {
        const char* label;
        std::string path;
        DirectoryCheck expected;
    } const cases[] = {
        {"a directory", dir / "music", DirectoryCheck::kOpens},
        {"a link to a directory", dir / "link", DirectoryCheck::kOpens},
        {"the root", "/", DirectoryCheck::kOpens},
        {"empty means the root", "", DirectoryCheck::kOpens},
        {"a regular file", dir / "song.mp3", DirectoryCheck::kMissing},
        {"below a regular file", dir / "song.mp3/x", DirectoryCheck::kMissing},
        {"a broken link", dir / "broken", DirectoryCheck::kMissing},
        {"missing", dir / "none", DirectoryCheck::kMissing},
        {"missing parent", dir / "none/deeper", DirectoryCheck::kMissing},
    };
    for (const Case& c : cases) {
        // The reason is filled in but not checked here.
        std::string reason;
        EXPECT_EQ(CheckDirectory(c.path, &reason), c.expected) << c.label;
    }
}

// A directory without read permission exists but cannot be listed. Root reads everything, so
// the check runs in a child that has given up root.
TEST(CheckDirectory, UnreadableDirectoryGivesTheReason)
{
    TestDir dir;
    dir.createAll({"locked/", "shut/inner/"});
    // locked (0300) can be searched but not read. shut (0600) can be read but not searched, so
    // shut/inner cannot be reached.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0300), 0);
    ASSERT_EQ(::chmod((dir / "shut").c_str(), 0600), 0);
    ::chmod(dir.path().c_str(), 0755);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only a root child changes group and then user. Exit code 10 reports that the change
        // failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        std::string reason;
        // Each failed check has its own exit code (1 to 4), so the parent's status shows which one
        // failed. _exit ends the child without running atexit handlers.
        if (CheckDirectory(dir / "locked", &reason) != DirectoryCheck::kUnreadable)
            ::_exit(1);
        if (reason != "Permission denied")
            ::_exit(2);
        reason.clear();
        if (CheckDirectory(dir / "shut/inner", &reason) != DirectoryCheck::kUnreadable)
            ::_exit(3);
        if (reason != "Permission denied")
            ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    // The parent waits for this exact child. A crash fails WIFEXITED, and any nonzero code fails
    // the last check.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace pelrin
