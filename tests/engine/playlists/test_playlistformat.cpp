// Where the entries of each playlist format stand, which file an entry names, and how a new name
// is written into it: tables of rows, one per form an entry takes.

#include "engine/playlists/entrylocation.h"
#include "engine/playlists/playlistedit.h"
#include "engine/playlists/playlistformat.h"
#include "engine/playlists/playlistindex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelrin {
namespace {

// Each span FindEntries reports is half-open, from begin up to but not including end, so end -
// begin is its length; rows then compare entry text rather than offsets.
std::vector<std::string> EntryTexts(PlaylistFormat format, const std::string& content)
{
    std::vector<std::string> texts;
    for (const EntrySpan& span : FindEntries(format, content))
        texts.push_back(content.substr(span.begin, span.end - span.begin));
    return texts;
}

using Texts = std::vector<std::string>;

TEST(PlaylistFormat, FindsTheEntriesOfEachFormatAndNothingElse)
{
    struct Row {
        const char* name;
        PlaylistFormat format;
        std::string content;
        Texts entries;
    };
    // In every row, the lines that hold no entry are just as much the point as the lines that do.
    // Comments, EXTINF, a blank line, Title1, FileX, NumberOfEntries, TITLE and an empty File3= or
    // FILE "" all give nothing. A BOM, a trailing \r and a cue sheet's quotes and WAVE type are
    // not part of an entry. XSPF locations stay percent-encoded, as written.
    const Row rows[] = {
        {"m3u with EXTINF, comments and a blank line", PlaylistFormat::kM3u,
         "#EXTM3U\n#EXTINF:123,A - B\n01 B.mp3\n\n# note\nsub/02 C.mp3\n", {"01 B.mp3", "sub/02 C.mp3"}},
        {"m3u8 with BOM and CRLF, last line without end", PlaylistFormat::kM3u8,
         "\xEF\xBB\xBF" "01 A.mp3\r\n#EXTINF:1,x\r\n02 B.mp3", {"01 A.mp3", "02 B.mp3"}},
        {"pls: File keys in any case, other keys not", PlaylistFormat::kPls,
         "[playlist]\nFile1=01 A.mp3\nTitle1=01 A\nfile2=/m/02 B.mp3\r\nFileX=no\nFile3=\nNumberOfEntries=2\n",
         {"01 A.mp3", "/m/02 B.mp3"}},
        {"xspf locations", PlaylistFormat::kXspf,
         "<?xml?><playlist><trackList><track><location>file:///m/01%20A.mp3</location></track>"
         "<track><title>x</title><location>02%20B.mp3</location></track></trackList></playlist>",
         {"file:///m/01%20A.mp3", "02%20B.mp3"}},
        {"cue: quoted, unquoted, indented, TITLE not", PlaylistFormat::kCue,
         "REM GENRE Jazz\nTITLE \"01 A.flac\"\nFILE \"01 A.flac\" WAVE\n  TRACK 01 AUDIO\n"
         "  file 02.flac WAVE\nFILE \"\" WAVE\n", {"01 A.flac", "02.flac"}},
    };
    for (const Row& row : rows) {
        // EXPECT_EQ rather than ASSERT lets every row run, and the trace names the row that
        // failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EntryTexts(row.format, row.content), row.entries);
    }
}

TEST(PlaylistFormat, KnowsItsExtensionsInAnyCase)
{
    EXPECT_EQ(PlaylistFormatOf("a.M3U"), PlaylistFormat::kM3u);
    EXPECT_EQ(PlaylistFormatOf("a.m3u8"), PlaylistFormat::kM3u8);
    EXPECT_EQ(PlaylistFormatOf("a.Pls"), PlaylistFormat::kPls);
    EXPECT_EQ(PlaylistFormatOf("a.xspf"), PlaylistFormat::kXspf);
    EXPECT_EQ(PlaylistFormatOf("a.CUE"), PlaylistFormat::kCue);
    // A name with no dot before the extension, such as "m3u" alone, counts as no playlist, just as
    // an audio extension does.
    EXPECT_EQ(PlaylistFormatOf("a.mp3"), std::nullopt);
    EXPECT_EQ(PlaylistFormatOf("m3u"), std::nullopt);
}

TEST(PlaylistFormat, TextWithANulByteOrALineOver64KiBIsNoPlaylist)
{
    EXPECT_EQ(CheckPlaylistText("a\nb\r\n"), TextProblem::kNone);
    // The length 3 is needed: built from a C string alone, the text would end at the NUL.
    EXPECT_EQ(CheckPlaylistText(std::string("a\0b", 3)), TextProblem::kNulByte);
    // Boundary: a line of exactly kMaxPlaylistLine bytes passes, and one byte more fails, even as
    // a last line without a line end.
    EXPECT_EQ(CheckPlaylistText(std::string(kMaxPlaylistLine, 'x') + "\n"), TextProblem::kNone);
    EXPECT_EQ(CheckPlaylistText("a\n" + std::string(kMaxPlaylistLine + 1, 'x')), TextProblem::kLongLine);
}

TEST(EntryLocation, NamesTheFileEachFormOfEntryNames)
{
    struct Row {
        const char* entry;
        PlaylistFormat format;
        bool latin1;
        bool backslashes;
        const char* path;      // nullptr: names no file
        std::size_t nameBegin;
    };
    // Worked cases: "../al/./01 A.mp3" from /m/al goes up to /m, into al, and skips the ".", so
    // its name starts at 8. A backslash splits folders only when backslashes is set. Latin-1 byte
    // E9 becomes UTF-8 C3 A9. XSPF decodes %26 and &amp; to "&". An http URL, a drive letter, a
    // bad %zz escape and a path ending in "/" name no file.
    const Row rows[] = {
        {"01 A.mp3", PlaylistFormat::kM3u8, false, false, "/m/al/01 A.mp3", 0},
        {"../al/./01 A.mp3", PlaylistFormat::kM3u8, false, false, "/m/al/01 A.mp3", 8},
        {"/m/x/01 A.mp3", PlaylistFormat::kM3u8, false, false, "/m/x/01 A.mp3", 5},
        {"file:///m/x/01%20A.mp3", PlaylistFormat::kM3u8, false, false, "/m/x/01 A.mp3", 12},
        {"file://localhost/m/x/01%20A.mp3", PlaylistFormat::kPls, false, false, "/m/x/01 A.mp3", 21},
        {"sub\\01 A.mp3", PlaylistFormat::kM3u8, false, true, "/m/al/sub/01 A.mp3", 4},
        {"sub\\01 A.mp3", PlaylistFormat::kM3u8, false, false, "/m/al/sub\\01 A.mp3", 0},
        {"Caf\xE9.mp3", PlaylistFormat::kM3u, true, false, "/m/al/Caf\xC3\xA9.mp3", 0},
        {"01%20A%26B.mp3", PlaylistFormat::kXspf, false, false, "/m/al/01 A&B.mp3", 0},
        {"file:///m/A&amp;B/01.mp3", PlaylistFormat::kXspf, false, false, "/m/A&B/01.mp3", 18},
        {"http://radio.example/stream.mp3", PlaylistFormat::kM3u8, false, false, nullptr, 0},
        {"C:\\Music\\01 A.mp3", PlaylistFormat::kM3u8, false, true, nullptr, 0},
        {"file:///m/%zz.mp3", PlaylistFormat::kM3u8, false, false, nullptr, 0},
        {"sub/", PlaylistFormat::kM3u8, false, false, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        // Relative entries resolve against this folder, as if the playlist stood in /m/al.
        const EntryContext context{.folder = "/m/al", .format = row.format, .latin1 = row.latin1};
        const std::optional<EntryLocation> location = ResolveEntry(row.entry, context, row.backslashes);
        // ASSERT ends the whole test on a mismatch, so a missing location is never dereferenced
        // below.
        ASSERT_EQ(location.has_value(), row.path != nullptr);
        if (!location)
            continue;
        EXPECT_EQ(location->path, row.path);
        EXPECT_EQ(location->nameBegin, row.nameBegin);
    }
}

TEST(EntryLocation, WritesANewNameInTheEntrysOwnFormOrNotAtAll)
{
    struct Row {
        const char* name;
        const char* entry;
        PlaylistFormat format;
        bool latin1;
        const char* newName;
        const char* written;   // nullptr: the playlist can't hold it
    };
    // The new name takes the entry's own form. A file URL percent-encodes the space, & and #. XSPF
    // encodes the UTF-8 bytes and < >. A Latin-1 m3u gets é as the single byte E9. No form is
    // written when the name can't be held: € has no Latin-1 byte, a quote would end a cue sheet's
    // quoted FILE name, and a line end would split the entry.
    const Row rows[] = {
        {"plain", "01 A.mp3", PlaylistFormat::kM3u8, false, "A (live).mp3", "A (live).mp3"},
        {"URL", "file:///m/01%20A.mp3", PlaylistFormat::kM3u8, false, "A & B #1.mp3", "A%20%26%20B%20%231.mp3"},
        {"XSPF", "01.mp3", PlaylistFormat::kXspf, false, "\xC3\xA9 <x>.mp3", "%C3%A9%20%3Cx%3E.mp3"},
        {"Latin-1", "01 A.mp3", PlaylistFormat::kM3u, true, "Caf\xC3\xA9.mp3", "Caf\xE9.mp3"},
        {"Latin-1 lacks it", "01 A.mp3", PlaylistFormat::kM3u, true, "\xE2\x82\xAC.mp3", nullptr},
        {"quote in a cue sheet", "01 A.wav", PlaylistFormat::kCue, false, "A \"B\".wav", nullptr},
        {"line end", "01 A.mp3", PlaylistFormat::kM3u8, false, "A\nB.mp3", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EntryContext context{.folder = "/m", .format = row.format, .latin1 = row.latin1};
        const std::optional<EntryLocation> location = ResolveEntry(row.entry, context, false);
        ASSERT_TRUE(location);
        const std::optional<std::string> written = EntryName(row.newName, *location, context, false);
        ASSERT_EQ(written.has_value(), row.written != nullptr);
        if (written) {
            EXPECT_EQ(*written, row.written);
        }
    }
}

TEST(PlaylistEdit, ChangesOnlyTheNamesOfTheEditedEntries)
{
    Playlist playlist;
    playlist.folder = "/m";
    playlist.format = PlaylistFormat::kM3u8;
    playlist.content = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,01 A\r\nsub\\01 A.mp3\r\nhttp://x/01 A.mp3\r\n02 B.mp3\r\n";
    // The entry indexes below count only the spans found here: 0 is "sub\01 A.mp3", 1 the http
    // entry and 2 "02 B.mp3".
    playlist.entries = FindEntries(playlist.format, playlist.content);
    const EntryContext context{.folder = "/m", .format = playlist.format, .latin1 = false};
    const RewrittenPlaylist out = RewritePlaylist(
        playlist, context, {{0, true, "A.mp3"}, {2, false, "B\".mp3"}});
    // Only the name after "sub\" is replaced. The BOM, the CRLFs, the EXTINF line and the
    // untouched URL entry keep their bytes, and a quote is allowed in an m3u8 name.
    EXPECT_EQ(out.changed, 2);
    EXPECT_EQ(out.content,
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,01 A\r\nsub\\A.mp3\r\nhttp://x/01 A.mp3\r\nB\".mp3\r\n");
}

// An entry follows the file it names through every rename of the job; letter case counts only
// where the file system's does; an entry that names another file, or a file outside the top
// folder, is never changed.
TEST(PlaylistIndex, AnEntryFollowsItsFileInTheCaseTheFileSystemCompares)
{
    for (bool foldCase : {false, true}) {
        SCOPED_TRACE(foldCase ? "case ignored" : "case counts");
        PlaylistIndex index("/m", foldCase);
        Playlist playlist;
        playlist.path = "/m/al/list.m3u8";
        playlist.folder = "/m/al";
        playlist.content = "01 a.MP3\n12 34 B.mp3\n/x/01 a.MP3\n02 C.mp3\n";
        playlist.entries = FindEntries(playlist.format, playlist.content);
        index.Add(std::move(playlist));
        // The playlist is added and the index sealed before any rename is reported to it.
        index.Seal();

        // Trace: "01 a.MP3" matches "01 A.mp3" only when case is folded. Entry 1 follows both
        // renames and ends as one edit to "B.mp3". "/x/01 a.MP3" lies outside /m. "02 C.mp3" is
        // where a file arrived, not one that moved away.
        index.Renamed("/m/al/01 A.mp3", "/m/al/A.mp3");
        index.Renamed("/m/al/12 34 B.mp3", "/m/al/34 B.mp3");
        index.Renamed("/m/al/34 B.mp3", "/m/al/B.mp3");
        index.Renamed("/m/al/02 D.mp3", "/m/al/02 C.mp3");

        std::vector<std::string> renamed;
        // Each edit gives the entry's index in the playlist and the name to write there.
        for (const EntryEdit& edit : index.EditsOf(0))
            renamed.push_back(std::to_string(edit.entry) + " " + edit.newName);
        EXPECT_EQ(renamed, (foldCase ? Texts{"0 A.mp3", "1 B.mp3"} : Texts{"1 B.mp3"}));
    }
}

} // namespace
} // namespace pelrin
