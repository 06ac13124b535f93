// Reading and writing the settings file: where it lives, how names match, and that a write changes
// exactly one value and keeps every other byte.

#include "settings/initext.h"
#include "settings/profile.h"
#include "settings/settings_fixture.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing_support::ScopedEnv;
using testing_support::SettingsDir;

// ---------------------------------------------------------------------------------------------
// Where the file lives.

std::string PasswdHome()
{
    // Looks up the current user in the user database. If there is no entry it returns an empty
    // string, so the expected folder becomes "/.config".
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

// Each row sets or unsets both variables for one pass of the loop only. The ScopedEnv objects
// restore the earlier values when the loop body ends.
TEST(SettingsLocation, FollowsTheXdgRules)
{
    const std::string passwdConfig = PasswdHome() + "/.config";
    struct Row {
        const char* name;
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::string folder;
    };
    // Examples: "/tmp/cfg//" gives "/tmp/cfg"; a relative or empty XDG value is treated like an
    // unset one; a relative HOME is ignored in favour of the user database home.
    const Row rows[] = {
        {"absolute XDG_CONFIG_HOME", "/tmp/cfg", "/home/u", "/tmp/cfg"},
        {"trailing slashes dropped", "/tmp/cfg//", "/home/u", "/tmp/cfg"},
        {"unset falls back to HOME", nullptr, "/home/u", "/home/u/.config"},
        {"empty falls back to HOME", "", "/home/u", "/home/u/.config"},
        {"relative is ignored", "cfg", "/home/u", "/home/u/.config"},
        {"HOME with trailing slash", nullptr, "/home/u/", "/home/u/.config"},
        {"no HOME: the user database", nullptr, nullptr, passwdConfig},
        {"relative HOME: the user database", "", "home", passwdConfig},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(SettingsFolder(), row.folder);
        EXPECT_EQ(SettingsFilePath(), row.folder + "/KESTREL.INI");
        // The bare settings file name must resolve to the same path that SettingsFilePath returns.
        EXPECT_EQ(ProfileFilePath(kSettingsFileName), SettingsFilePath());
    }
}

// Only a name with no slash goes into the settings folder. Absolute and relative paths containing
// a slash come back unchanged, and an empty name gives an empty path.
TEST(SettingsLocation, ANameWithASlashIsUsedAsItStands)
{
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(ProfileFilePath("/etc/other.ini"), "/etc/other.ini");
    EXPECT_EQ(ProfileFilePath("sub/other.ini"), "sub/other.ini");
    EXPECT_EQ(ProfileFilePath("other.ini"), "/tmp/cfg/other.ini");
    EXPECT_EQ(ProfileFilePath(""), "");
}

// ---------------------------------------------------------------------------------------------
// Reading.

TEST_F(SettingsDir, MissingFileReadsTheDefault)
{
    // Starts as "junk" to show that the call overwrites the output even when nothing is found.
    std::string value = "junk";
    EXPECT_EQ(GetPrivateProfileString(kSettingsSection, kPicCodeKey, "", value, kSettingsValueSize,
                                      kSettingsFileName),
              0);
    EXPECT_EQ(value, "");
    // The default is cut to the buffer size less one. With the buffer of 9 named in the next test,
    // "0123456789" becomes "01234567", and the call returns 8.
    EXPECT_EQ(GetPrivateProfileString(kSettingsSection, kPicCodeKey, "0123456789", value,
                                      kSettingsValueSize, kSettingsFileName),
              8);
    EXPECT_EQ(value, "01234567");
    // The fixture points XDG_CONFIG_HOME at a folder that does not exist yet, so a read that
    // created it would show here.
    EXPECT_FALSE(std::filesystem::exists(ConfigFolder())) << "a read creates nothing";
}

TEST_F(SettingsDir, ReadsValuesAsTheProfileFunctionsDo)
{
    struct Row {
        const char* name;
        std::string file;
        std::string expected;  // PicCode of PelRin, read with the program's buffer of 9
    };
    // The rows cover several rules: names match without regard to case, blanks are trimmed, all
    // three line endings work, quotes are removed, a UTF-8 byte order mark is skipped, and lines
    // starting with ; or # are comments. The first matching key wins, and only the first matching
    // section is searched, so a key in a later duplicate section is not found.
    const Row rows[] = {
        {"plain", "[PelRin]\nPicCode=0010\n", "0010"},
        {"names without regard to case", "[pELRIN]\npiccode=0100\n", "0100"},
        {"longer than eight characters", "[PelRin]\nPicCode=0123456789AB\n", "01234567"},
        {"blanks around the equals sign", "[ PelRin ]\n  PicCode \t=  1100  \n", "1100"},
        {"CRLF endings", "[PelRin]\r\nPicCode=0001\r\n", "0001"},
        {"CR endings", "[Other]\rx=1\r[PelRin]\rPicCode=0001\r", "0001"},
        {"mixed endings", "[PelRin]\r\nx=1\rPicCode=0011\nTypeCode=1\r", "0011"},
        {"quoted value", "[PelRin]\nPicCode=\"0010\"\n", "0010"},
        {"no final line ending", "[PelRin]\nPicCode=1", "1"},
        {"empty value", "[PelRin]\nPicCode=\n", ""},
        {"missing section", "[Other]\nPicCode=0010\n", ""},
        {"missing key", "[PelRin]\nTypeCode=1000\n", ""},
        {"key outside any section", "PicCode=0010\n[PelRin]\n", ""},
        {"key in a later section", "[PelRin]\nTypeCode=1\n[Other]\nPicCode=0010\n", ""},
        {"comments are not keys", "[PelRin]\n;PicCode=1111\n# PicCode=1111\nPicCode=0010\n", "0010"},
        {"first of two keys", "[PelRin]\nPicCode=0010\nPICCODE=1000\n", "0010"},
        {"first of two sections", "[PelRin]\nx=1\n[PELRIN]\nPicCode=0010\n", ""},
        {"byte order mark", "\xEF\xBB\xBF[PelRin]\nPicCode=0100\n", "0100"},
        {"text after the section line", "[PelRin] ; ours\nPicCode=0100\n", "0100"},
        {"similar names", "[PelRin2]\nPicCode=1\n[PelRin]\nPicCodeX=1\nPicCode=0001\n", "0001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // WriteText truncates the file, so each row sees only its own text.
        WriteText(SettingsFile(), row.file);
        std::string value = "junk";
        const int n = GetPrivateProfileString(kSettingsSection, kPicCodeKey, "", value,
                                              kSettingsValueSize, kSettingsFileName);
        EXPECT_EQ(value, row.expected);
        // The returned count equals the stored length, including 0 for a missing value and 8 for a
        // cut one.
        EXPECT_EQ(n, static_cast<int>(row.expected.size()));
    }
}

// A directory where the file should be must read as missing. A write must fail and leave the
// directory in place.
TEST_F(SettingsDir, AFolderInPlaceOfTheFileReadsTheDefault)
{
    std::filesystem::create_directories(SettingsFile());
    EXPECT_EQ(Read(kPicCodeKey), "");
    EXPECT_FALSE(Write(kPicCodeKey, "0010"));
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
}

// ---------------------------------------------------------------------------------------------
// Writing.

TEST_F(SettingsDir, FirstWritesCreateTheFolderAndTheFile)
{
    // The first write creates the missing folder and a file with a section line. The second key is
    // appended inside that same section.
    ASSERT_FALSE(std::filesystem::exists(ConfigFolder()));
    ASSERT_TRUE(Write(kPicCodeKey, "0010"));
    EXPECT_EQ(ReadText(SettingsFile()), "[PelRin]\nPicCode=0010\n");
    ASSERT_TRUE(Write(kTypeCodeKey, "0101"));
    EXPECT_EQ(ReadText(SettingsFile()), "[PelRin]\nPicCode=0010\nTypeCode=0101\n");
    EXPECT_EQ(Read(kPicCodeKey), "0010");
    EXPECT_EQ(Read(kTypeCodeKey), "0101");

    struct stat info {};
    ASSERT_EQ(::stat(ConfigFolder().c_str(), &info), 0);
    // Masks to the permission bits; 0700 means only the owner may read, write or enter.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a new settings folder is private";
    // The listing shows the writes left only the file and the lock file, with no leftover
    // temporary file.
    EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
}

// All three nested folders are missing, and a single write must create them all.
TEST_F(SettingsDir, CreatesEveryMissingFolderOfANestedConfigPath)
{
    ScopedEnv xdg("XDG_CONFIG_HOME", (Root() / "a" / "b" / "c").c_str());
    ASSERT_TRUE(Write(kPicCodeKey, "1000"));
    EXPECT_EQ(ReadText(Root() / "a" / "b" / "c" / kSettingsFileName), "[PelRin]\nPicCode=1000\n");
}

// `text` with every LF changed to `eol`.
std::string WithEnding(const std::string& text, const std::string& eol)
{
    // Builds the copy one character at a time, so "a\nb" with eol "\r\n" becomes "a\r\nb".
    // Existing CR characters are kept as they are.
    std::string out;
    for (const char c : text)
        out += c == '\n' ? eol : std::string(1, c);
    return out;
}

TEST_F(SettingsDir, AWriteChangesOnlyItsOwnValue)
{
    struct Row {
        const char* name;
        std::string before;
        const char* key;
        std::string after;  // after writing "0100" to the key in PelRin
    };
    // Expected results: a replace keeps the key's spelling and blanks and swaps only the value. A
    // new key goes after the section's last key line, before blank and comment lines that lead to
    // the next section. A new section goes at the end after one blank line. New lines take the
    // first line's ending, and a missing final ending is added before anything is appended.
    const Row rows[] = {
        {"empty file", "", kPicCodeKey, "[PelRin]\nPicCode=0100\n"},
        {"replace, others kept",
         "; my settings\n[Other]\nPicCode=1\n\n[PelRin]\nTypeCode=1000\nPicCode=0010\nZ=9\n\n[Last]\nq=1\n",
         kPicCodeKey,
         "; my settings\n[Other]\nPicCode=1\n\n[PelRin]\nTypeCode=1000\nPicCode=0100\nZ=9\n\n[Last]\nq=1\n"},
        {"replace keeps spelling and blanks", "[pelrin]\n  piccode =  0010\n", kPicCodeKey,
         "[pelrin]\n  piccode =  0100\n"},
        {"replace on a last line without ending", "[PelRin]\nPicCode=0010", kPicCodeKey,
         "[PelRin]\nPicCode=0100"},
        {"replace in a CRLF file", "[PelRin]\r\nPicCode=0010\r\nX=1\r\n", kPicCodeKey,
         "[PelRin]\r\nPicCode=0100\r\nX=1\r\n"},
        {"add key after the last key of the section",
         "[PelRin]\nPicCode=0010\n\n; the next one\n[Other]\nx=1\n", kTypeCodeKey,
         "[PelRin]\nPicCode=0010\nTypeCode=0100\n\n; the next one\n[Other]\nx=1\n"},
        {"add key to an empty section", "[PelRin]\n[Other]\nx=1\n", kTypeCodeKey,
         "[PelRin]\nTypeCode=0100\n[Other]\nx=1\n"},
        {"add key in a CRLF file", "[Other]\r\nx=1\r\n[PelRin]\r\nPicCode=0010\r\n", kTypeCodeKey,
         "[Other]\r\nx=1\r\n[PelRin]\r\nPicCode=0010\r\nTypeCode=0100\r\n"},
        {"add key to a file without final ending", "[PelRin]\nPicCode=0010", kTypeCodeKey,
         "[PelRin]\nPicCode=0010\nTypeCode=0100\n"},
        {"add key to a CRLF file without final ending", "[PelRin]\r\nPicCode=0010", kTypeCodeKey,
         "[PelRin]\r\nPicCode=0010\r\nTypeCode=0100\r\n"},
        {"add key after a cut CRLF ending", "[PelRin]\r\nPicCode=0010\r", kTypeCodeKey,
         "[PelRin]\r\nPicCode=0010\r\nTypeCode=0100\r\n"},
        {"add section at the end", "[Other]\nx=1\n", kPicCodeKey,
         "[Other]\nx=1\n\n[PelRin]\nPicCode=0100\n"},
        {"add section after a blank line", "[Other]\nx=1\n\n", kPicCodeKey,
         "[Other]\nx=1\n\n[PelRin]\nPicCode=0100\n"},
        {"add section to a file without final ending", "[Other]\nx=1", kPicCodeKey,
         "[Other]\nx=1\n\n[PelRin]\nPicCode=0100\n"},
        {"add section in a CRLF file", "; c\r\n[Other]\r\nx=1\r\n", kPicCodeKey,
         "; c\r\n[Other]\r\nx=1\r\n\r\n[PelRin]\r\nPicCode=0100\r\n"},
        {"a commented-out key is not replaced", "[PelRin]\n;PicCode=1111\n", kPicCodeKey,
         "[PelRin]\nPicCode=0100\n;PicCode=1111\n"},
        {"a file of one line ending in CR is a CR file", "[PelRin]\r", kPicCodeKey,
         "[PelRin]\rPicCode=0100\r"},
        {"a lone CR at the end of an LF file gets its LF", "[PelRin]\nPicCode=0010\r", kTypeCodeKey,
         "[PelRin]\nPicCode=0010\r\nTypeCode=0100\n"},
        {"mixed endings: new lines take the first line's", "[PelRin]\rA=1\r\nB=2\n[Z]\n",
         kPicCodeKey, "[PelRin]\rA=1\r\nB=2\nPicCode=0100\r[Z]\n"},
    };
    // A row written with LF endings runs three times: as written, with CRLF and with CR alone in
    // place of every LF of both texts. Rows with a CR of their own or without any line ending run
    // as written only.
    for (const Row& row : rows) {
        // Only rows that have an LF and no CR are converted. Rows containing a CR already test one
        // particular ending, and text without line breaks has nothing to convert.
        const bool lfOnly = row.before.find('\n') != std::string::npos &&
                            row.before.find('\r') == std::string::npos;
        const std::vector<std::string> endings =
            lfOnly ? std::vector<std::string>{"\n", "\r\n", "\r"} : std::vector<std::string>{"\n"};
        for (const std::string& eol : endings) {
            SCOPED_TRACE(std::string(row.name) + (eol == "\r\n" ? " (CRLF)" : eol == "\r" ? " (CR)" : ""));
            WriteText(SettingsFile(), WithEnding(row.before, eol));
            // Every row writes "0100". The test then checks both the exact bytes and the value
            // read back.
            ASSERT_TRUE(Write(row.key, "0100"));
            EXPECT_EQ(ReadText(SettingsFile()), WithEnding(row.after, eol));
            EXPECT_EQ(Read(row.key), "0100");
        }
    }
}

TEST_F(SettingsDir, RefusesNamesAndValuesThatWouldNotReadBack)
{
    // Each rejected write must leave this text byte for byte. A value with a line break, or a key
    // starting with ; or [, would read back as a different line.
    const std::string before = "[PelRin]\nPicCode=0010\n";
    struct Row {
        const char* name;
        std::string section;
        std::string key;
        std::string value;
    };
    const Row rows[] = {
        {"line feed in the value", kSettingsSection, kPicCodeKey, "0100\n[Evil]\nx=1"},
        {"carriage return in the value", kSettingsSection, kPicCodeKey, "01\r00"},
        {"NUL in the value", kSettingsSection, kPicCodeKey, std::string("01\0" "0", 4)},
        {"empty key", kSettingsSection, "", "0100"},
        {"equals sign in the key", kSettingsSection, "Pic=Code", "0100"},
        {"key that reads as a comment", kSettingsSection, ";PicCode", "0100"},
        {"key that reads as a section", kSettingsSection, "[PicCode", "0100"},
        {"key with blanks at an end", kSettingsSection, "PicCode ", "0100"},
        {"empty section", "", kPicCodeKey, "0100"},
        {"bracket in the section", "Pel]Rin", kPicCodeKey, "0100"},
        {"line feed in the section", "Pel\nRin", kPicCodeKey, "0100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteText(SettingsFile(), before);
        EXPECT_FALSE(WritePrivateProfileString(row.section, row.key, row.value, kSettingsFileName));
        EXPECT_EQ(ReadText(SettingsFile()), before);
    }
}

TEST_F(SettingsDir, KeepsThePermissionBitsOfTheOldFile)
{
    WriteText(SettingsFile(), "[PelRin]\nPicCode=0010\n");
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0640), 0);
    ASSERT_TRUE(Write(kPicCodeKey, "0001"));
    struct stat info {};
    ASSERT_EQ(::stat(SettingsFile().c_str(), &info), 0);
    // The mask 07777 includes the setuid, setgid and sticky bits, so the whole mode must stay
    // 0640, not just the read and write bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(SettingsFile()), "[PelRin]\nPicCode=0001\n");
    // A replacement of an existing file must not leave a temporary file next to it either.
    EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
}

// ---------------------------------------------------------------------------------------------
// Randomized: a write of one key changes that key's line or adds lines for it, and nothing else.

struct RandomIni {
    // The whole file content, built line by line.
    std::string text;
    // The one ending, LF, CRLF or CR, that every line of this file uses.
    std::string eol;
};

// Builds a small file from short pools that include duplicate and differently cased section and
// key names. This exercises the first-match and case rules of the writer.
RandomIni MakeRandomIni(std::mt19937& rng)
{
    static const char* const kSections[] = {"PelRin", "pelrin", "Other", "Fonts", "X"};
    static const char* const kKeys[] = {"PicCode", "TYPECODE", "a", "Size", "k1"};
    static const char* const kValues[] = {"0010", "", " 1 ", "x=y", "\"q\"", "long value here"};
    auto pick = [&](const auto& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
    };
    RandomIni ini;
    static const char* const kEndings[] = {"\n", "\r\n", "\r"};
    ini.eol = pick(kEndings);
    // Gives 0 to 13 lines, so an empty file can occur.
    const int lines = static_cast<int>(rng() % 14);
    for (int i = 0; i < lines; ++i) {
        // Cases 3 to 5 all give key lines, so on average half the lines are key=value.
        switch (rng() % 6) {
        case 0: ini.text += std::string("[") + pick(kSections) + "]"; break;
        case 1: ini.text += "; comment " + std::to_string(i); break;
        case 2: ini.text += ""; break;
        default: ini.text += std::string(pick(kKeys)) + "=" + pick(kValues); break;
        }
        ini.text += ini.eol;
    }
    // About one file in four loses its final ending, which checks that the writer adds the ending
    // before it appends.
    if (!ini.text.empty() && rng() % 4 == 0)
        ini.text.resize(ini.text.size() - ini.eol.size());  // no final line ending
    return ini;
}

// Takes both strings by value so they can be lowercased in place. Each char goes through unsigned
// char because tolower needs a non-negative value.
bool EqualsIgnoringCaseForTest(std::string a, std::string b)
{
    for (std::string* s : {&a, &b})
        for (char& c : *s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b;
}

// Splits text into lines that keep their endings: LF, CRLF or CR alone.
std::vector<std::string> LinesWithEndings(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Each line runs up to and including its break, so "a\r\nb\rc" gives "a\r\n", "b\r" and "c".
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        std::size_t next = text.size();
        if (brk != std::string::npos)
            next = text.compare(brk, 2, "\r\n") == 0 ? brk + 2 : brk + 1;
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return lines;
}

// The line ending of a line from LinesWithEndings; empty for a last line without one.
std::string EndingOf(const std::string& line)
{
    // Checks for CRLF first, because a CRLF line also ends in LF.
    if (line.ends_with("\r\n"))
        return "\r\n";
    if (line.ends_with('\n') || line.ends_with('\r'))
        return line.substr(line.size() - 1);
    return "";
}

// The line ending that a file's first line uses; LF for a file without one.
std::string FirstLineEnding(const std::string& text)
{
    // An empty file, or one whose only line has no ending, gives an empty ending here, so LF is
    // used.
    const std::vector<std::string> lines = LinesWithEndings(text);
    const std::string eol = lines.empty() ? "" : EndingOf(lines.front());
    return eol.empty() ? "\n" : eol;
}

// Checks that `after` is `before` with only the lines that a write of key=value may touch: the
// key's own line (value replaced), a missing line ending added to the last line, and new lines that
// are the key line, the section line or one blank line.
void ExpectOnlyTheKeyChanged(const std::string& before, const std::string& after,
                             const std::string& section, const std::string& key,
                             const std::string& value, const std::string& eol)
{
    // Drops the lines shared at the start and at the end; what is left on each side is the changed
    // region.
    const std::vector<std::string> a = LinesWithEndings(before);
    const std::vector<std::string> b = LinesWithEndings(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The bounds subtract prefix so the two trimmed ranges cannot overlap. Before ["a","b"] and
    // after ["a","b","c"] give prefix 2, suffix 0 and a new middle of ["c"].
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const std::vector<std::string> oldMiddle(a.begin() + prefix, a.end() - suffix);
    std::vector<std::string> newMiddle(b.begin() + prefix, b.end() - suffix);
    // At most one old line may differ: either the replaced key line or a last line that gains its
    // ending.
    ASSERT_LE(oldMiddle.size(), 1u) << "more than one old line changed";
    if (oldMiddle.size() == 1) {
        const std::string& old = oldMiddle[0];
        ASSERT_FALSE(newMiddle.empty()) << "an old line disappeared";
        // Covers a last line without an ending: old "x=1" becomes "x=1\n" when a line is appended
        // after it.
        if (newMiddle[0] == old + eol) {
            // The last line got the line ending that it lacked.
        } else {
            // A replaced line keeps everything up to the blanks after its first '=', plus its own
            // ending. "  piccode =  0010\n" written with "1" must become "  piccode =  1\n".
            const std::size_t eq = old.find('=');
            ASSERT_NE(eq, std::string::npos) << "a line other than a key line changed: " << old;
            std::size_t valueBegin = eq + 1;
            while (valueBegin < old.size() && (old[valueBegin] == ' ' || old[valueBegin] == '\t'))
                ++valueBegin;
            const std::string ending = EndingOf(old);
            EXPECT_EQ(newMiddle[0], old.substr(0, valueBegin) + value + ending);
        }
        newMiddle.erase(newMiddle.begin());
    }
    // Any other new line must be the key line, a new section line or a single blank separator, all
    // ending with the first line's ending.
    for (const std::string& line : newMiddle) {
        const bool allowed = line == key + "=" + value + eol || line == "[" + section + "]" + eol ||
                             line == eol;
        EXPECT_TRUE(allowed) << "unexpected new line: " << line;
    }
}

TEST_F(SettingsDir, RandomWritesChangeNothingButTheirKey)
{
    // A fixed seed makes every run repeat the same 40 files and 240 writes, so a failure can be
    // reproduced.
    std::mt19937 rng(20240611);
    static const char* const kWriteSections[] = {"PelRin", "PELRIN", "Other", "New"};
    static const char* const kWriteKeys[] = {"PicCode", "typecode", "a", "Fresh"};
    static const char* const kWriteValues[] = {"0100", "1", "", "12345678901"};
    // Every (section, key) pair the generator and the writes can produce.
    const std::vector<std::string> kAllSections = {"PelRin", "Other", "Fonts", "X", "New"};
    const std::vector<std::string> kAllKeys = {"PicCode", "TypeCode", "a", "Size", "k1", "Fresh"};
    for (int file = 0; file < 40; ++file) {
        const RandomIni ini = MakeRandomIni(rng);
        WriteText(SettingsFile(), ini.text);
        for (int write = 0; write < 6; ++write) {
            const std::string section = kWriteSections[rng() % std::size(kWriteSections)];
            const std::string key = kWriteKeys[rng() % std::size(kWriteKeys)];
            const std::string value = kWriteValues[rng() % std::size(kWriteValues)];
            const std::string before = ReadText(SettingsFile());
            SCOPED_TRACE("file:\n" + before + "\nwrite [" + section + "] " + key + "=" + value);
            // Before the write, records each listed pair's value in the old text, absent values
            // included as nullopt. After the write, every pair except the one written must give
            // the same result.
            std::map<std::pair<std::string, std::string>, std::optional<std::string>> others;
            for (const std::string& s : kAllSections)
                for (const std::string& k : kAllKeys)
                    others[{s, k}] = FindProfileValue(before, s, k);

            ASSERT_TRUE(WritePrivateProfileString(section, key, value, kSettingsFileName));
            const std::string after = ReadText(SettingsFile());
            ExpectOnlyTheKeyChanged(before, after, section, key, value, FirstLineEnding(before));

            std::string readBack;
            // A buffer of 64 holds the longest value written, 11 characters, so the read-back is
            // never cut.
            GetPrivateProfileString(section, key, "", readBack, 64, kSettingsFileName);
            EXPECT_EQ(readBack, value);
            for (const auto& [pair, old] : others) {
                // Skips the written pair by comparing without regard to case, because the write
                // may have changed a line spelled differently, such as "PELRIN" for "PelRin".
                if (EqualsIgnoringCaseForTest(pair.first, section) &&
                    EqualsIgnoringCaseForTest(pair.second, key))
                    continue;
                EXPECT_EQ(FindProfileValue(after, pair.first, pair.second), old)
                    << "[" << pair.first << "] " << pair.second;
            }
        }
    }
}

} // namespace
} // namespace pelrin
