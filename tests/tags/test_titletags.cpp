// Reading the title tag with TagLib from files made byte for byte: ID3v2.3, ID3v2.4, ID3v1 only,
// MP4, no tag, a damaged tag; read-only, and nothing left open.

#include "engine/testdir.h"
#include "platform/os/handles.h"
#include "tags/tagfixtures.h"
#include "tags/titletags.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pelrin {
namespace {

using testing::TestDir;

struct TagCase {
    const char* label;
    const char* name;
    std::string content;
    bool found;
    std::string title;
};

TEST(TitleTags, ReadsEachKindOfTag)
{
    const TagCase cases[] = {
        {"ID3v2.3", "01 a.mp3", fixtures::Id3v2File("99 Luftballons", 3), true, "99 Luftballons"},
        {"ID3v2.4 in UTF-8", "02 b.mp3", fixtures::Id3v2File("1979 \xc3\xa9t\xc3\xa9", 4), true,
         "1979 \xc3\xa9t\xc3\xa9"},
        {"ID3v1 only", "03 c.mp3", fixtures::Id3v1File("21 Guns"), true, "21 Guns"},
        {"MP4", "04 d.m4a", fixtures::Mp4File("10 Years"), true, "10 Years"},
        {"MP4 as m4p", "05 e.M4P", fixtures::Mp4File("7 Seconds"), true, "7 Seconds"},
        {"no tag", "06 f.mp3", fixtures::UntaggedMp3(), false, ""},
        {"damaged tag", "07 g.mp3", fixtures::DamagedId3v2File("99 Luftballons"), false, ""},
        {"no music at all", "08 h.mp3", "just text", false, ""},
        {"MP4 bytes under another type", "09 i.flac", fixtures::Mp4File("10 Years"), false, ""},
    };
    TestDir dir;
    for (const TagCase& c : cases)
        dir.create(c.name, c.content);
    FdHandle dirfd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirfd);
    TagLibTitles titles;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string title = "unchanged";
        EXPECT_EQ(titles.ReadTitle(dirfd.get(), c.name, &title), c.found);
        if (c.found)
            EXPECT_EQ(title, c.title);
        // Read-only: the bytes are as they were.
        EXPECT_EQ(dir.read(c.name), c.content);
    }
}

TEST(TitleTags, OpensOnlyRegularFilesAndLeavesNothingOpen)
{
    TestDir dir;
    dir.create("01 a.mp3", fixtures::Id3v2File("1 Title", 3));
    ASSERT_EQ(::mkfifo((dir / "02 fifo.mp3").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "03 dir.mp3").c_str(), 0700), 0);
    FdHandle dirfd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirfd);
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = openFiles();
    TagLibTitles titles;
    std::string title;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(titles.ReadTitle(dirfd.get(), "01 a.mp3", &title));
    // A FIFO would block a reader that waits for a writer.
    EXPECT_FALSE(titles.ReadTitle(dirfd.get(), "02 fifo.mp3", &title));
    EXPECT_FALSE(titles.ReadTitle(dirfd.get(), "03 dir.mp3", &title));
    EXPECT_FALSE(titles.ReadTitle(dirfd.get(), "04 missing.mp3", &title));
    EXPECT_EQ(openFiles(), before);
}

} // namespace
} // namespace pelrin
