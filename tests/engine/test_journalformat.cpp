// The journal's format on its own: every kind of line written and read back to the same value
// with the exact text a person reads, every byte through the escaping and back, and the lines no
// writer makes refused.

#include "engine/journal/journalformat.h"
#include "engine/journaltext.h"
#include "engine/journal/lineset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelrin {
namespace {

using Kind = JournalLine::Kind;
using testing::JournalText;

// One row of the round-trip table: a label for the trace, a line built field by field, and the
// exact text that line must format to and parse back from.
struct LineCase {
    const char* what;
    JournalLine line;
    std::string text;
};

// Each case is checked both ways. Formatting the line must give exactly the text, and parsing that
// text must give a line equal to the one built, so writer and reader cannot drift apart.
TEST(JournalFormat, EveryLineKindComesBackFromItsText)
{
    const std::vector<LineCase> cases = {
        {"version", JournalText::Line(Kind::kVersion, [](JournalLine& l) { l.version = 2; }),
         "pelrin-journal 2"},
        {"top", JournalText::Line(Kind::kTop, [](JournalLine& l) { l.text = "/music/Kind of Blue"; }),
         "top /music/Kind\\x20of\\x20Blue"},
        {"topid", JournalText::Line(Kind::kTopId, [](JournalLine& l) {
             l.device = 2049;
             // The largest 64-bit unsigned value shows that the inode field carries the whole
             // unsigned range in plain decimal.
             l.inode = 18446744073709551615ull;
         }),
         "topid 2049 18446744073709551615"},
        {"start", JournalText::Line(Kind::kStart, [](JournalLine& l) { l.time = {1765559702, 123456789}; }),
         "start 2025-12-12T17:15:02.123456789Z"},
        {"at", JournalText::Line(Kind::kAt, [](JournalLine& l) { l.time.tv_sec = 1765559702; }),
         "at 1765559702"},
        {"rename", JournalText::Line(Kind::kRename, [](JournalLine& l) {
             l.device = 7;
             // A zero inode is still written as a number, and each space in a path becomes \x20,
             // so fields on a line stay split by single spaces.
             l.inode = 0;
             l.oldPath = "/m/01 So What.mp3";
             l.newPath = "/m/So What.mp3";
         }),
         "rename 7 0 /m/01\\x20So\\x20What.mp3 /m/So\\x20What.mp3"},
        {"topvol", JournalText::Line(Kind::kTopVolume, [](JournalLine& l) {
             l.volume = "uuid:4A1B-22C3";
             // An empty field is written as a pair of double quotes, since an empty field between
             // two spaces could not be told apart from none.
             l.under = "";
         }),
         "topvol uuid:4A1B-22C3 \"\""},
        {"rename with size and time", JournalText::Line(Kind::kRename, [](JournalLine& l) {
             l.device = 40;
             l.inode = 3;
             l.oldPath = "/m/01 A.mp3";
             l.newPath = "/m/A.mp3";
             // With hasStamp set, two more decimal numbers follow the paths. The second is the
             // time in nanoseconds, as seconds times a billion plus nanoseconds.
             l.hasStamp = true;
             l.stamp = {18446744073709551615ull, 1765559702000000007ull};
         }),
         "rename 40 3 /m/01\\x20A.mp3 /m/A.mp3 18446744073709551615 1765559702000000007"},
        {"folder", JournalText::Line(Kind::kFolder, [](JournalLine& l) { l.text = "/m/Kind of Blue"; }),
         "folder /m/Kind\\x20of\\x20Blue"},
        {"move", JournalText::Line(Kind::kMove, [](JournalLine& l) {
             l.number = 187;
             l.device = 7;
             l.inode = 0;
             l.oldPath = "01 So What.mp3";
             // A new name made of one newline is escaped to \x0a, so a record never spills onto a
             // second line.
             l.newPath = "\n";
         }),
         "move 187 7 0 01\\x20So\\x20What.mp3 \\x0a"},
        {"move with size and time", JournalText::Line(Kind::kMove, [](JournalLine& l) {
             l.number = 0;
             l.device = 40;
             l.inode = 3;
             l.oldPath = "1";
             l.newPath = "A";
             l.hasStamp = true;
             l.stamp = {4096, 1765559702000000007ull};
         }),
         "move 0 40 3 1 A 4096 1765559702000000007"},
        {"refused", JournalText::Line(Kind::kRefused, [](JournalLine&) {}), "refused"},
        {"lost", JournalText::Line(Kind::kLost, [](JournalLine& l) { l.number = 12; }), "lost 12"},
        {"keep", JournalText::Line(Kind::kKeep, [](JournalLine& l) { l.number = 7; }), "keep 7"},
        {"partly", JournalText::Line(Kind::kPartly, [](JournalLine& l) {
             // The partly and undone marks print whole-second UTC times, while start always
             // carries nine fraction digits.
             l.time.tv_sec = 1765616441;
             l.number = 2;
         }),
         "partly 2025-12-13T09:00:41Z 2"},
        {"undone", JournalText::Line(Kind::kUndone, [](JournalLine& l) { l.time.tv_sec = 1765616441; }),
         "undone 2025-12-13T09:00:41Z"},
    };
    // SCOPED_TRACE names the case in any failure. The ASSERT ends this case when parsing fails,
    // since comparing a line that was never read would mean nothing.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FormatJournalLine(c.line), c.text);
        JournalLine read;
        std::string why;
        ASSERT_TRUE(ParseJournalLine(c.text, &read, &why)) << why;
        EXPECT_TRUE(read == c.line);
    }
}

// The writer's fast record and header are the same lines as the general form.
TEST(JournalFormat, RecordAndHeaderAreThoseLines)
{
    // The folder, the old name and the new name hold a space, double quotes and the byte 0xff,
    // each of which the record must escape.
    const std::string folder = "/m n";
    const std::string oldName = "01 \"A\".mp3";
    const std::string newName = "\xff";
    // MostMoveBytes gives an upper bound for the buffer. PutMoveRecord returns the end of what it
    // wrote, and the string is cut there.
    std::string record(MostMoveBytes(folder.size(), oldName.size(), newName.size()), '\0');
    char* end = PutMoveRecord(record.data(), folder, 1765559702, 90, 3, 4, oldName, newName);
    record.resize(static_cast<std::size_t>(end - record.data()));
    // Given a folder and a time, the record is three lines: folder, at and move. The last of them
    // has no newline of its own.
    EXPECT_EQ(record, "folder /m\\x20n\nat 1765559702\nmove 90 3 4 01\\x20\\x22A\\x22.mp3 \\xff");
    // An empty folder and a time of -1 leave out the folder and at lines, so only the move line is
    // written into the same buffer, which is already long enough for it.
    end = PutMoveRecord(record.data(), {}, -1, 90, 3, 4, oldName, newName);
    EXPECT_EQ(std::string(record.data(), end), "move 90 3 4 01\\x20\\x22A\\x22.mp3 \\xff");
    // PathInFolder joins with one slash and adds no second slash after the root.
    EXPECT_EQ(PathInFolder("/m n", "\xff"), "/m n/\xff");
    EXPECT_EQ(PathInFolder("/", "a"), "/a");

    // Without a version argument the header is version 4. Passing 2 writes the same four lines
    // under the older version number.
    EXPECT_EQ(JournalHeader("/m", 1, 2, {1765559702, 5}),
              "pelrin-journal 4\ntop /m\ntopid 1 2\nstart 2025-12-12T17:15:02.000000005Z\n");
    EXPECT_EQ(JournalHeader("/m", 1, 2, {1765559702, 5}, nullptr, 2),
              "pelrin-journal 2\ntop /m\ntopid 1 2\nstart 2025-12-12T17:15:02.000000005Z\n");
    // With a volume and version 3, a topvol line comes between topid and start, and the space in
    // the volume name is escaped.
    const JournalVolume volume{"fs:fuse.x:a b", "/music"};
    EXPECT_EQ(JournalHeader("/m", 1, 2, {1765559702, 5}, &volume, 3),
              "pelrin-journal 3\ntop /m\ntopid 1 2\ntopvol fs:fuse.x:a\\x20b /music\n"
              "start 2025-12-12T17:15:02.000000005Z\n");
    // A volume with the default version makes a version 5 header; only its first line is checked
    // here.
    EXPECT_EQ(JournalHeader("/m", 1, 2, {1765559702, 5}, &volume).substr(0, 17), "pelrin-journal 5\n");
    // StampOf folds size and time into one stamp. 1765559702 seconds and 7 nanoseconds print as
    // 1765559702000000007.
    const FileStamp stamp = StampOf(4096, {1765559702, 7});
    end = PutMoveRecord(record.data(), {}, -1, 0, 3, 4, "1", "2", &stamp);
    EXPECT_EQ(std::string(record.data(), end), "move 0 3 4 1 2 4096 1765559702000000007");
    // With no kept lines only an undone mark is written. With kept lines there is a keep line for
    // each, in the order given, then a partly line with their count, 2 here.
    EXPECT_EQ(UndoMarks({}, 1765616441), "undone 2025-12-13T09:00:41Z\n");
    EXPECT_EQ(UndoMarks({9, 5}, 1765616441), "keep 9\nkeep 5\npartly 2025-12-13T09:00:41Z 2\n");
    EXPECT_EQ(LostLine(3), "lost 3\n");
}

TEST(JournalFormat, EveryByteIsEscapedAndComesBack)
{
    // The string holds all 256 byte values, NUL and the high bytes included.
    std::string every;
    for (int c = 0; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    std::string escaped;
    AppendEscaped(&escaped, every);
    // MostEscaped bounds the escaped size, so a buffer can be sized before escaping.
    EXPECT_LE(escaped.size(), MostEscaped(every.size()));
    // Every escaped byte is visible ASCII, with no space or control byte, so fields split on
    // spaces and lines split on newlines.
    for (const char c : escaped)
        EXPECT_TRUE(c > 0x20 && c < 0x7f) << static_cast<int>(c);
    std::string back;
    ASSERT_TRUE(Unescape(escaped, &back));
    EXPECT_EQ(back, every);

    struct Row {
        std::string bytes;
        std::string text;
    };
    // Visible characters pass unchanged. Space, backslash, both quotes, newline, NUL, DEL and high
    // bytes become \x with two lowercase hex digits, and the empty string becomes a pair of
    // quotes.
    const std::vector<Row> rows = {
        {"", "\"\""},          {"!~aZ09/", "!~aZ09/"}, {" ", "\\x20"},   {"\\", "\\x5c"},
        {"\"", "\\x22"},       {"'", "\\x27"},         {"\n", "\\x0a"},  {std::string(1, '\0'), "\\x00"},
        {"\x7f", "\\x7f"},     {"\x80\xff", "\\x80\\xff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text;
        AppendEscaped(&text, row.bytes);
        EXPECT_EQ(text, row.text);
        ASSERT_TRUE(Unescape(row.text, &back));
        EXPECT_EQ(back, row.bytes);
    }
}

TEST(JournalFormat, FieldsAndLinesNoWriterMakesAreRefused)
{
    std::string out;
    // Refused fields are: the empty text (an empty field must be written as quotes), a space, a
    // bare quote, short or non-hex escapes, a trailing backslash and a raw high byte.
    for (const char* field : {"", "a b", "a\"b", "'", "\\x4", "\\y41", "\\x4g", "a\\", "\x80"})
        EXPECT_FALSE(Unescape(field, &out)) << field;

    // Each line is paired with the exact reason ParseJournalLine gives, checked word for word, so
    // rewording a message means changing these rows.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"pelrin-journal 6", "it is not a journal of a version this program reads"},
        {"folder", "the folder is not understood"},
        {"folder /a b", "the folder is not understood"},
        {"move 1 2 3 a", "the record is not understood"},
        {"move 1 2 3 a b 5", "the record is not understood"},
        {"move -1 2 3 a b", "the folder line's place is not understood or out of range"},
        {"move 1 2 x a b", "the device or inode number is not understood or out of range"},
        {"move 1 2 3 a b\\", "a name is not understood"},
        {"move 1 2 3 a b 5 x", "the file's size or time is not understood or out of range"},
        {"topvol uuid:1", "the folder's volume is not understood"},
        {"topvol \"\" /a", "the folder's volume is not understood"},
        {"topvol uuid:1 /a\\x00", "the folder's volume holds a NUL byte"},
        {"rename 1 2 /a/b /a/c 5", "the record is not understood"},
        {"rename 1 2 /a/b /a/c 5 -6", "the file's size or time is not understood or out of range"},
        {"rename 1 2 /a/b /a/c 18446744073709551616 6",
         "the file's size or time is not understood or out of range"},
        {"pelrin-journal 02", "it is not a journal of a version this program reads"},
        {"pelrin-journal 0", "it is not a journal of a version this program reads"},
        {"top", "the folder is not understood"},
        {"top /a\\x00b", "the folder holds a NUL byte"},
        {"topid 1", "the folder's device or inode number is not understood or out of range"},
        {"start 2026-13-01T00:00:00Z", "the start time is not understood"},
        {"at -1", "the time is not understood or out of range"},
        {"rename 1 2 /a", "the record is not understood"},
        {"rename +1 2 /a/b /a/c", "the device or inode number is not understood or out of range"},
        {"rename 1 2 /a/b /a/c\\", "a name is not understood"},
        {"refused now", "the record is not understood"},
        {"keep 0", "the line number is not understood or out of range"},
        {"partly 2026-01-01T00:00:00Z -1", "the mark is not understood"},
        {"undone yesterday", "the mark is not understood"},
        {"Rename 1 2 /a/b /a/c", "it is not understood"},
        {std::string("at 1\0", 5), "it holds a NUL byte"},
    };
    // Both the refusal and its reason are checked, so a line refused for the wrong reason still
    // fails.
    for (const auto& [line, expected] : lines) {
        SCOPED_TRACE(line);
        JournalLine read;
        std::string why;
        EXPECT_FALSE(ParseJournalLine(line, &read, &why));
        EXPECT_EQ(why, expected);
    }
}

TEST(JournalFormat, VersionsAndWhatTheyImply)
{
    // Versions 1 through kJournalVolumeVersion are readable; 0 and the one after
    // kJournalVolumeVersion are not.
    EXPECT_FALSE(JournalVersionReadable(0));
    EXPECT_TRUE(JournalVersionReadable(1));
    EXPECT_TRUE(JournalVersionReadable(kJournalVersion));
    EXPECT_TRUE(JournalVersionReadable(kJournalVolumeVersion));
    EXPECT_FALSE(JournalVersionReadable(kJournalVolumeVersion + 1));
    // Volume and folder lines do not go together by version: 3 has a volume but no folders,
    // kJournalVersion has folders but no volume, and kJournalVolumeVersion has both.
    EXPECT_FALSE(JournalVersionHasVolume(kJournalVersion));
    EXPECT_TRUE(JournalVersionHasVolume(kJournalVolumeVersion));
    EXPECT_TRUE(JournalVersionHasVolume(3));
    EXPECT_FALSE(JournalVersionHasVolume(2));
    EXPECT_FALSE(JournalVersionHasFolders(3));
    EXPECT_TRUE(JournalVersionHasFolders(kJournalVersion));
    EXPECT_TRUE(JournalVersionHasFolders(kJournalVolumeVersion));
    // Version 1 has no topid line and no exact start time; version 2 has both.
    EXPECT_FALSE(JournalVersionHasTopId(1));
    EXPECT_TRUE(JournalVersionHasTopId(2));
    EXPECT_FALSE(JournalVersionStartIsExact(1));
    EXPECT_TRUE(JournalVersionStartIsExact(2));
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// The kept lines of an undo: each once, found again, given back highest first across words.
TEST(LineSet, HoldsEachLineOnceAndGivesThemHighestFirst)
{
    // The set starts empty. Adding 5 and 64 twice still leaves five lines, so a repeated line is
    // held once.
    LineSet lines;
    EXPECT_TRUE(lines.Empty());
    // 63 and 64 lie on either side of a multiple of 64, and 200000 lies far above the rest.
    for (const std::uint64_t line : {5u, 64u, 1u, 200000u, 63u, 64u, 5u})
        lines.Add(line);
    EXPECT_EQ(lines.Count(), 5u);
    EXPECT_TRUE(lines.Has(63));
    EXPECT_FALSE(lines.Has(62));
    // A line far above any added is simply absent.
    EXPECT_FALSE(lines.Has(10000000));
    std::vector<std::uint64_t> given;
    lines.ForEachHighestFirst([&](std::uint64_t line) { given.push_back(line); });
    // The lines come back in descending order, whatever order they were added in.
    EXPECT_EQ(given, (std::vector<std::uint64_t>{200000, 64, 63, 5, 1}));
}

} // namespace
} // namespace pelrin
