// Reading the title, artist, album and track tags with TagLib from files made byte for byte (ID3v2.3, ID3v2.4,
// ID3v1 only, MP4, DSF, no tag, a damaged tag) and from files that TagLib tagged itself (FLAC, Ogg
// Vorbis, Opus); read-only, and nothing left open.

#include "engine/testdir.h"
#include "platform/os/handles.h"
#include "support/taglibfixtures.h"
#include "support/tagfixtures.h"
#include "tags/titletags.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelrin {
namespace {

using fixtures::TaggedFile;
using fixtures::TaggedType;
using testing::TestDir;

struct TagCase {
    const char* label;
    const char* name;
    std::string content;
    bool found;
    std::string title;
    std::string artist = {};
};

// A DSF file: its 28-byte header whose last field points at the ID3v2 tag after a data chunk.
std::string DsfFile(const std::string& title)
{
    const std::string tag = fixtures::Id3v2File(title, 4);
    const std::string id3 = tag.substr(0, tag.find("\xff\xfb"));
    std::string header("DSD \x1c\0\0\0\0\0\0\0", 12);
    const std::string data = "data" + std::string(12, '\0');
    const std::uint64_t total = 28 + data.size() + id3.size();
    const std::uint64_t pointer = 28 + data.size();
    for (int i = 0; i < 8; ++i)
        header.push_back(static_cast<char>((total >> (8 * i)) & 0xff));
    for (int i = 0; i < 8; ++i)
        header.push_back(static_cast<char>((pointer >> (8 * i)) & 0xff));
    return header + data + id3;
}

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
        {"FLAC", "10 j.flac", TaggedFile(TaggedType::kFlac, "1979", "The Smashing Pumpkins"), true, "1979",
         "The Smashing Pumpkins"},
        {"Ogg Vorbis", "11 k.ogg", TaggedFile(TaggedType::kOggVorbis, "4 Minutes", "Madonna"), true,
         "4 Minutes", "Madonna"},
        {"Opus", "12 l.opus", TaggedFile(TaggedType::kOpus, "911 Is a Joke", "Public Enemy"), true,
         "911 Is a Joke", "Public Enemy"},
        {"Opus under .ogg", "13 m.OGG", TaggedFile(TaggedType::kOpus, "", "10cc"), true, "", "10cc"},
        {"Vorbis under .oga", "14 n.oga", TaggedFile(TaggedType::kOggVorbis, "2.0", ""), true, "2.0"},
        {"DSF", "15 o.dsf", DsfFile("99 Luftballons"), true, "99 Luftballons"},
        {"an Ogg file without tags", "16 p.opus", TaggedFile(TaggedType::kOpus, "", ""), false, ""},
    };
    TestDir dir;
    for (const TagCase& c : cases)
        dir.create(c.name, c.content);
    FdHandle dirfd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirfd);
    TagLibTitles titles;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.label);
        SongTags tags{"unchanged", "unchanged", "", 0};
        EXPECT_EQ(titles.ReadTags(dirfd.get(), c.name, &tags), c.found);
        if (c.found) {
            EXPECT_EQ(tags.title, c.title);
            EXPECT_EQ(tags.artist, c.artist);
        }
        // Read-only: the bytes are as they were.
        EXPECT_EQ(dir.read(c.name), c.content);
    }
}

// The album and the track number come with the title: the rule finds the track number after the
// artist and the album with them.
TEST(TitleTags, ReadsTheAlbumAndTheTrack)
{
    TestDir dir;
    dir.create("a.mp3", TaggedFile(TaggedType::kMp3, "What Was I Thinking", "311", "Transistor", 7));
    dir.create("b.flac", TaggedFile(TaggedType::kFlac, "Songbird", "Fleetwood Mac", "Rumours", 12));
    dir.create("c.opus", TaggedFile(TaggedType::kOpus, "Title", "Artist"));
    FdHandle dirfd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dirfd);
    TagLibTitles titles;
    SongTags tags;
    ASSERT_TRUE(titles.ReadTags(dirfd.get(), "a.mp3", &tags));
    EXPECT_EQ(tags.artist, "311");
    EXPECT_EQ(tags.album, "Transistor");
    EXPECT_EQ(tags.track, 7u);
    ASSERT_TRUE(titles.ReadTags(dirfd.get(), "b.flac", &tags));
    EXPECT_EQ(tags.album, "Rumours");
    EXPECT_EQ(tags.track, 12u);
    ASSERT_TRUE(titles.ReadTags(dirfd.get(), "c.opus", &tags));
    EXPECT_EQ(tags.album, "");
    EXPECT_EQ(tags.track, 0u);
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
    dir.create("05 b.flac", TaggedFile(TaggedType::kFlac, "1 Title", ""));
    SongTags tags;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(titles.ReadTags(dirfd.get(), "01 a.mp3", &tags));
        EXPECT_TRUE(titles.ReadTags(dirfd.get(), "05 b.flac", &tags));
    }
    // A FIFO would block a reader that waits for a writer.
    EXPECT_FALSE(titles.ReadTags(dirfd.get(), "02 fifo.mp3", &tags));
    EXPECT_FALSE(titles.ReadTags(dirfd.get(), "03 dir.mp3", &tags));
    EXPECT_FALSE(titles.ReadTags(dirfd.get(), "04 missing.mp3", &tags));
    EXPECT_EQ(openFiles(), before);
}

} // namespace
} // namespace pelrin
