/*
 * Tests the path helpers. SplitPath cuts a path into drive, directory, name and extension, and
 * MergePath joins such parts back together. SplitFolderAndName splits at the last slash, and
 * StripL and StripR strip a character at one end. DirExists and FileExists ask the file system
 * about entries made with TestDir. Only '/' separates path parts: backslashes, colons and
 * wildcards are ordinary name characters.
 */
#include "util/pathutil.h"

#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace pelrin {
namespace {

using testing::TestDir;

// One SplitPath row: the path, with the directory, name and extension expected from it.
struct SplitCase {
    const char* label;
    std::string path;
    const char* dir;
    const char* name;
    const char* ext;
};

// The extension begins at the last dot of the last part, and a dot inside a directory name does
// not count. The directory keeps its trailing slash, so "/m/" stays "/m/".
TEST(SplitPath, TakesPathsApart)
{
    const SplitCase cases[] = {
        {"full path", "/music/a/131416 Joe35.mp3", "/music/a/", "131416 Joe35", ".mp3"},
        {"last dot only", "/m/a.b.mp3", "/m/", "a.b", ".mp3"},
        {"dot in a directory", "/m.d/song", "/m.d/", "song", ""},
        {"no directory", "song.mp3", "", "song", ".mp3"},
        {"name is only the extension", "/m/.mp3", "/m/", "", ".mp3"},
        {"trailing dot", "/m/song.", "/m/", "song", "."},
        {"root", "/", "/", "", ""},
        {"directory only", "/m/", "/m/", "", ""},
        {"empty", "", "", "", ""},
        {"backslash is a name character", "/m/a\\b.mp3", "/m/", "a\\b", ".mp3"},
        {"drive letter is a name here", "C:song.mp3", "", "C:song", ".mp3"},
        {"relative", "a/b/c", "a/b/", "c", ""},
        {"double slash", "//x.MP3", "//", "x", ".MP3"},
        {"invalid UTF-8 bytes", "/m/\xff\xfe.mp3", "/m/", "\xff\xfe", ".mp3"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each part is pre-filled with junk so the call must overwrite it, even when the result is
        // empty.
        std::string drive = "junk", dir = "junk", name = "junk", ext = "junk";
        SplitPath(c.path, &drive, &dir, &name, &ext);
        // The drive comes back empty for every case, including "C:song.mp3".
        EXPECT_EQ(drive, "");
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
        // The parts join back into the path they came from.
        EXPECT_EQ(MergePath(drive, dir, name, ext), c.path);
    }
}

TEST(SplitPath, AnyPartMayBeLeftOut)
{
    std::string ext;
    // A null pointer skips that part, and only the parts asked for are filled.
    SplitPath("/m/song.mp3", nullptr, nullptr, nullptr, &ext);
    EXPECT_EQ(ext, ".mp3");
    std::string name;
    SplitPath("/m/song.mp3", nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, "song");
}

TEST(SplitPath, KeepsEmbeddedNulBytes)
{
    // The length constructor keeps the NUL, which the const char* constructor would stop at.
    const std::string path("/m/a\0b.mp3", 10);
    std::string name;
    SplitPath(path, nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, std::string("a\0b", 3));
}

struct MergeCase {
    const char* label;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* expected;
};

// With no slash the folder is "."; a slash only at the start gives "/". A trailing slash leaves an
// empty name. A backslash does not split.
TEST(SplitFolderAndName, FolderBeforeTheLastSlash)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/music/a.mp3", "/music", "a.mp3"}, {"/a.mp3", "/", "a.mp3"}, {"a.mp3", ".", "a.mp3"},
        {"x/y/", "x/y", ""},                  {"/", "/", ""},           {"", ".", ""},
        {"dir\\a.mp3", ".", "dir\\a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FolderAndName parts = SplitFolderAndName(c.path);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
    }
}

TEST(MergePath, JoinsParts)
{
    // MergePath adds a slash after a directory that lacks one, a dot before an extension that
    // lacks one, and a colon after a drive letter given without one.
    const MergeCase cases[] = {
        {"all parts", "", "/m/", "Joe35", ".mp3", "/m/Joe35.mp3"},
        {"slash added to dir", "", "/m", "Joe35", ".mp3", "/m/Joe35.mp3"},
        {"dot added to ext", "", "/m/", "Joe35", "mp3", "/m/Joe35.mp3"},
        {"no extension", "", "/m/", "Intro", "", "/m/Intro"},
        {"empty name", "", "/m/", "", ".mp3", "/m/.mp3"},
        {"no dir", "", "", "a", ".b", "a.b"},
        {"everything empty", "", "", "", "", ""},
        {"backslash is not a separator", "", "/m\\", "a", "", "/m\\/a"},
        {"drive letter and colon", "C:", "/m/", "a", ".b", "C:/m/a.b"},
        {"drive letter alone", "C", "/m/", "a", ".b", "C:/m/a.b"},
        {"ext that is a lone dot", "", "/m/", "a", ".", "/m/a."},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MergePath(c.drive, c.dir, c.name, c.ext), c.expected);
        std::string out = "junk that must go";
        // The pointer form replaces out entirely, so the old junk must be gone.
        MergePath(&out, c.drive, c.dir, c.name, c.ext);
        EXPECT_EQ(out, c.expected);
    }
}

struct StripCase {
    const char* label;
    std::string input;
    char car;
    const char* left;    // StripL's result
    const char* right;   // StripR's result
};

// Every repeat of the character at that end is removed, not just one. For example, "/m//" loses
// both slashes on the right and becomes "/m".
TEST(Strip, RemovesEveryOccurrenceAtOneEnd)
{
    const StripCase cases[] = {
        {"three spaces each side", "   a b   ", ' ', "a b   ", "   a b"},
        {"only spaces", "   ", ' ', "", ""},
        {"empty", "", ' ', "", ""},
        {"no such character", "abc", ' ', "abc", "abc"},
        {"two trailing slashes", "/m//", '/', "m//", "/m"},
        {"only slashes", "///", '/', "", ""},
        {"tab is not a space", "\tx\t", ' ', "\tx\t", "\tx\t"},
        {"single character", " ", ' ', "", ""},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string left = c.input;
        StripL(left, c.car);
        EXPECT_EQ(left, c.left);
        std::string right = c.input;
        StripR(right, c.car);
        EXPECT_EQ(right, c.right);
    }
}

TEST(DirExists, AnswersByTryingToCreate)
{
    TestDir d;
    d.createAll({"sub/", "file.mp3"});
    // True for anything that could not be created as a new directory: an existing directory, a
    // file, a path whose parent is missing, "", "/" and a name holding NUL. Only a creatable name
    // gives false.
    EXPECT_TRUE(DirExists(d / "sub"));
    EXPECT_TRUE(DirExists(d / "file.mp3"));              // a file of that name
    EXPECT_TRUE(DirExists(d / "missing/below"));         // the parent is missing
    EXPECT_TRUE(DirExists(""));                          // the empty path
    EXPECT_TRUE(DirExists("/"));
    EXPECT_TRUE(DirExists(std::string("/tm\0p", 5)));    // no such name can be created
    EXPECT_FALSE(DirExists(d / "new"));
    // The test leaves nothing behind.
    EXPECT_EQ(d.list(), (std::vector<std::string>{"file.mp3", "sub/"}));
}

TEST(FileExists, AnEntryOfExactlyThatNameThatIsNoDirectory)
{
    TestDir d;
    // The entries include dangling links, links to a file and to a directory, and names holding
    // '*' and '\'.
    d.createAll({"Joe35.mp3", ".hidden.mp3", "Song.mp3/", "dangling.mp3 -> nowhere",
                 "tofile.mp3 -> Joe35.mp3", "todir.mp3 -> Song.mp3", "a*b.mp3", "a\\b.mp3"});
    struct Case {
        const char* label;
        std::string dir;
        const char* name;
        const char* ext;
        bool expected;
    };
    // The directory may lack its slash and the extension its dot. Names match byte for byte with
    // no wildcard expansion. Any link counts, even one pointing to a directory, but a real
    // directory does not.
    const Case cases[] = {
        {"plain file", d.path() + "/", "Joe35", ".mp3", true},
        {"dir without slash, ext without dot", d.path(), "Joe35", "mp3", true},
        {"letter case is the file system's", d.path(), "JOE35", ".MP3", false},
        {"hidden file counts", d.path(), ".hidden", ".mp3", true},
        {"directory does not count", d.path(), "Song", ".mp3", false},
        {"dangling link counts", d.path(), "dangling", ".mp3", true},
        {"link to a file counts", d.path(), "tofile", ".mp3", true},
        {"link to a directory counts as the link", d.path(), "todir", ".mp3", true},
        {"asterisk is an ordinary character", d.path(), "a*", ".mp3", false},
        {"asterisk matches only itself", d.path(), "a*b", ".mp3", true},
        {"question mark is ordinary", d.path(), "Joe3?", ".mp3", false},
        {"backslash is ordinary", d.path(), "a\\b", ".mp3", true},
        {"missing directory", d.path() + "/nope", "Joe35", ".mp3", false},
        {"missing file", d.path(), "Joe36", ".mp3", false},
        {"empty name and ext name the directory", d.path(), "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileExists("", c.dir, c.name, c.ext), c.expected);
    }
    // A NUL inside the name gives false, even though the part before it names an existing file.
    EXPECT_FALSE(FileExists("", d.path(), std::string("Joe35\0x", 7), ".mp3"));
}

} // namespace
} // namespace pelrin
