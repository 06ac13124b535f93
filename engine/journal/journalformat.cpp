// The journal's format: versions, keywords, escaping, times and lines, written and read here
// only.

#include "engine/journal/journalformat.h"

#include "util/asciicase.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace pelrin {

namespace {

// Lowercase hex digits, indexed by a byte's high and low four bits when PutEscaped writes it as
// \xHH.
constexpr char kHex[] = "0123456789abcdef";

// Allows only printable ASCII other than space, backslash and both quote marks. Because a space is
// never written bare, a written field never holds one, and Fields can split lines on single
// spaces.
bool StandsForItself(unsigned char c)
{
    return c > 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '\'';
}

// Copies without a bounds check: the caller's buffer must already hold room, as sized by
// MostEscaped or MostMoveBytes.
char* Put(char* to, std::string_view text)
{
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// An unsigned long long takes at most 20 decimal digits, so the 24-byte window is never too small;
// only the digits are written.
char* PutNumber(char* to, unsigned long long n)
{
    return std::to_chars(to, to + 24, n).ptr;
}

// A decimal number that fits T; a sign, a leading '+', spaces or an overflow are refused.
template <typename T>
bool ParseNumber(std::string_view text, T* value)
{
    // Leading zeros pass, so "007" gives 7; callers that need one spelling compare the text again.
    // The first-character check refuses '-', '+' and spaces before from_chars sees them.
    unsigned long long n = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    // from_chars reports a value beyond unsigned long long as an error, and a trailing non-digit
    // leaves ptr short of end; both are refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc{} || ptr != end)
        return false;
    // Checks the range of the target type, so "3000000000" is refused for an int but kept for a
    // uint64_t; a signed T such as time_t only ever takes values of zero or more.
    if (n > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        return false;
    *value = static_cast<T>(n);
    return true;
}

// Splits on every single space and keeps empty fields: "a  b" gives "a", "", "b", and an empty
// line gives one empty field. So f[0] always exists, and a stray or doubled space changes the
// field count, which the parsers then refuse.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string Number(unsigned long long n)
{
    return std::to_string(n);
}

// The second field of a line, understood for its kind; false when it is not.
using Kind = JournalLine::Kind;

// DEVICE INODE OLD NEW [SIZE MTIME] from f[at] on, the fields a `rename` and a `move` share.
bool ParseRecord(const std::vector<std::string_view>& f, std::size_t at, JournalLine* out,
                 std::string* why)
{
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    // Six fields from `at` means the size and time are present. For example "move 12 D I OLD NEW"
    // has 6 fields with at 2, so 2+4 matches and there is no stamp; with SIZE MTIME added it has 8
    // = 2+6.
    out->hasStamp = f.size() == at + 6;
    if (f.size() != at + 4 && !out->hasStamp)
        return bad("the record is not understood");
    if (out->hasStamp &&
        (!ParseNumber(f[at + 4], &out->stamp.size) || !ParseNumber(f[at + 5], &out->stamp.modified)))
        return bad("the file's size or time is not understood or out of range");
    if (!ParseNumber(f[at], &out->device) || !ParseNumber(f[at + 1], &out->inode))
        return bad("the device or inode number is not understood or out of range");
    // Names are unescaped only after the numbers parse, so a line with a bad number never touches
    // oldPath or newPath.
    if (!Unescape(f[at + 2], &out->oldPath) || !Unescape(f[at + 3], &out->newPath))
        return bad("a name is not understood");
    return true;
}

// The same fields as the writer writes them.
void AppendRecord(std::string* out, const JournalLine& line)
{
    // Writes a leading space before each field, so the caller's keyword (and, for a move, its
    // folder-line place) comes first with no trailing space.
    out->append(" ").append(Number(line.device)).append(" ").append(Number(line.inode));
    out->push_back(' ');
    AppendEscaped(out, line.oldPath);
    out->push_back(' ');
    AppendEscaped(out, line.newPath);
    if (line.hasStamp)
        out->append(" ").append(Number(line.stamp.size)).append(" ").append(Number(line.stamp.modified));
}

bool Refuse(std::string* why, const char* text)
{
    *why = text;
    return false;
}

// The header's lines: the version, the top folder, its identity and volume, the start.
bool ParseHeaderFields(Kind kind, const std::vector<std::string_view>& f, JournalLine* out,
                       std::string* why)
{
    switch (kind) {
    case Kind::kVersion: {
        // ParseNumber accepts "05" as 5, so the text is compared again with to_string(5); "05"
        // differs and is refused.
        int version = 0;
        // Written as the writer writes it: no leading zero, no sign.
        if (f.size() != 2 || !ParseNumber(f[1], &version) || !JournalVersionReadable(version) ||
            f[1] != std::to_string(version))
            return Refuse(why, "it is not a journal of a version this program reads");
        out->version = version;
        return true;
    }
    case Kind::kTop:
        // \x00 unescapes to a NUL byte, which no path can hold, so it is refused after unescaping
        // rather than by Unescape.
        if (f.size() != 2 || !Unescape(f[1], &out->text))
            return Refuse(why, "the folder is not understood");
        if (out->text.find('\0') != std::string::npos)
            return Refuse(why, "the folder holds a NUL byte");
        return true;
    case Kind::kTopId:
        if (f.size() != 3 || !ParseNumber(f[1], &out->device) || !ParseNumber(f[2], &out->inode))
            return Refuse(why,
                          "the folder's device or inode number is not understood or out of range");
        return true;
    case Kind::kTopVolume:
        // The volume name must be non-empty, while `under` may be the empty field "" (no path
        // below the volume).
        if (f.size() != 3 || !Unescape(f[1], &out->volume) || out->volume.empty() ||
            !Unescape(f[2], &out->under))
            return Refuse(why, "the folder's volume is not understood");
        if (out->volume.find('\0') != std::string::npos ||
            out->under.find('\0') != std::string::npos)
            return Refuse(why, "the folder's volume holds a NUL byte");
        return true;
    case Kind::kStart:
        if (f.size() != 2 || !ParseJournalTime(f[1], &out->time))
            return Refuse(why, "the start time is not understood");
        return true;
    default:
        return Refuse(why, "it is not understood");
    }
}

// The lines an undo or a cut adds: a refusal, the renames lost, a line kept, the marks.
bool ParseMarkFields(Kind kind, const std::vector<std::string_view>& f, JournalLine* out,
                     std::string* why)
{
    switch (kind) {
    case Kind::kRefused:
        // A bare `refused` is kept as number 0, so "refused 0" is refused. That keeps the two
        // spellings apart, matching FormatJournalLine, which writes the bare form for 0.
        out->number = 0;
        if (f.size() == 1)
            return true;
        if (f.size() != 2 || !ParseNumber(f[1], &out->number) || out->number == 0)
            return Refuse(why, "the record is not understood");
        return true;
    // A zero count is never valid here; a job with no lost renames writes no `lost` line.
    case Kind::kLost:
        if (f.size() != 2 || !ParseNumber(f[1], &out->number) || out->number == 0)
            return Refuse(why, "the count of renames without a record is not understood or out "
                               "of range");
        return true;
    // Line numbers count from 1, so 0 is refused.
    case Kind::kKeep:
        if (f.size() != 2 || !ParseNumber(f[1], &out->number) || out->number == 0)
            return Refuse(why, "the line number is not understood or out of range");
        return true;
    case Kind::kPartly:
        // 0 keeps nothing: a job whose renames were not all recorded stays offered.
        if (f.size() != 3 || !ParseJournalTime(f[1], &out->time) ||
            !ParseNumber(f[2], &out->number))
            return Refuse(why, "the mark is not understood");
        return true;
    case Kind::kUndone:
        if (f.size() != 2 || !ParseJournalTime(f[1], &out->time))
            return Refuse(why, "the mark is not understood");
        return true;
    default:
        return Refuse(why, "it is not understood");
    }
}

bool ParseFields(Kind kind, const std::vector<std::string_view>& f, JournalLine* out,
                 std::string* why)
{
    // The kind is set before any field is checked, so it is set even when the line is refused.
    out->kind = kind;
    switch (kind) {
    case Kind::kAt:
        // An `at` line carries whole seconds only; tv_nsec is cleared so that lines compare equal.
        // A negative second cannot parse, since time_t is taken through ParseNumber.
        out->time = timespec{};
        if (f.size() != 2 || !ParseNumber(f[1], &out->time.tv_sec))
            return Refuse(why, "the time is not understood or out of range");
        return true;
    case Kind::kRename:
        // The older record form: its record fields start right after the keyword, with no
        // folder-line place.
        return ParseRecord(f, 1, out, why);
    case Kind::kFolder:
        if (f.size() != 2 || !Unescape(f[1], &out->text))
            return Refuse(why, "the folder is not understood");
        return true;
    case Kind::kMove:
        // The second field is the place of the folder line the record names; PutMoveRecord writes
        // it as folderLine. A line too short for it is left to ParseRecord's field count to
        // refuse.
        if (f.size() >= 2 && !ParseNumber(f[1], &out->number))
            return Refuse(why, "the folder line's place is not understood or out of range");
        return ParseRecord(f, 2, out, why);
    case Kind::kVersion:
    case Kind::kTop:
    case Kind::kTopId:
    case Kind::kTopVolume:
    case Kind::kStart:
        return ParseHeaderFields(kind, f, out, why);
    // Every remaining keyword in kKeywords is a mark kind; a kind ParseMarkFields does not list is
    // refused there.
    default:
        return ParseMarkFields(kind, f, out, why);
    }
}

struct KeywordOf {
    std::string_view key;
    Kind kind;
};

// One table serves both directions: ParseJournalLine matches a line's first field against key, and
// FormatJournalLine looks up key by kind. A kind missing here would format with an empty keyword.
constexpr KeywordOf kKeywords[] = {
    {journalkey::kVersion, Kind::kVersion}, {journalkey::kTop, Kind::kTop},
    {journalkey::kTopId, Kind::kTopId},     {journalkey::kTopVolume, Kind::kTopVolume},
    {journalkey::kStart, Kind::kStart},
    {journalkey::kAt, Kind::kAt},           {journalkey::kRename, Kind::kRename},
    {journalkey::kFolder, Kind::kFolder},   {journalkey::kMove, Kind::kMove},
    {journalkey::kRefused, Kind::kRefused}, {journalkey::kLost, Kind::kLost},
    {journalkey::kKeep, Kind::kKeep},
    {journalkey::kPartly, Kind::kPartly},   {journalkey::kUndone, Kind::kUndone},
};

// Returns the empty view when kind is not in the table.
std::string_view KeywordFor(Kind kind)
{
    for (const KeywordOf& k : kKeywords) {
        if (k.kind == kind)
            return k.key;
    }
    return {};
}

} // namespace

bool JournalVersionReadable(int version)
{
    return version >= kOldestJournalVersion && version <= kNewestJournalVersion;
}

// Only journals from version 4 on have `folder` and `move` lines.
bool JournalVersionHasFolders(int version)
{
    return version >= 4;
}

// Only versions 3 and 5 carry a top volume line; a version 4 header has none.
bool JournalVersionHasVolume(int version)
{
    return version == 3 || version == 5;
}

FileStamp StampOf(off_t size, const timespec& modified)
{
    FileStamp stamp;
    // A negative size is stored as 0.
    stamp.size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    // The time becomes nanoseconds since the epoch: tv_sec 2 and tv_nsec 500 give 2000000500. A
    // time before the epoch leaves the default modified value.
    if (modified.tv_sec >= 0)
        stamp.modified = static_cast<std::uint64_t>(modified.tv_sec) * 1000000000u +
                         static_cast<std::uint64_t>(modified.tv_nsec);
    return stamp;
}

bool JournalVersionHasTopId(int version)
{
    return version >= 2;
}

bool JournalVersionStartIsExact(int version)
{
    return version >= 2;
}

void AppendEscaped(std::string* out, std::string_view bytes)
{
    // Grows the string by the worst case, escapes into it in place, then shrinks it to what was
    // written. This needs MostEscaped(n) to be at least what PutEscaped writes for n bytes.
    const std::size_t size = out->size();
    out->resize(size + MostEscaped(bytes.size()));
    char* const end = PutEscaped(out->data() + size, bytes);
    out->resize(static_cast<std::size_t>(end - out->data()));
}

char* PutEscaped(char* to, std::string_view bytes)
{
    // An empty name is written as "" so that its field is never empty. A real two-quote name
    // cannot collide with it, because quotes are always escaped, giving \x22\x22.
    if (bytes.empty())
        return Put(to, "\"\"");
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (StandsForItself(c)) {
            *to++ = ch;
            continue;
        }
        *to++ = '\\';
        *to++ = 'x';
        *to++ = kHex[c >> 4];
        *to++ = kHex[c & 15];
    }
    return to;
}

bool Unescape(std::string_view field, std::string* out)
{
    out->clear();
    if (field == "\"\"")
        return true;
    // An empty field is refused: an empty name is only ever spelled "".
    if (field.empty())
        return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            // A byte that the writer would have escaped, if it appears bare, is refused rather
            // than taken as itself.
            if (!StandsForItself(static_cast<unsigned char>(c)))
                return false;
            out->push_back(c);
            continue;
        }
        // An escape needs four characters from i on; "\x2" at the end of a field has i+3 equal to
        // its size and is refused.
        if (i + 3 >= field.size() || field[i + 1] != 'x')
            return false;
        const int high = AsciiHexValue(field[i + 2]);
        const int low = AsciiHexValue(field[i + 3]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 3;
    }
    return true;
}

std::string JournalTimeNanoseconds(const timespec& t)
{
    // Written in UTC, so the text does not depend on the local time zone.
    std::tm tm{};
    ::gmtime_r(&t.tv_sec, &tm);
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    char fraction[16];
    // Always nine fraction digits: tv_sec 0 and tv_nsec 5 give 1970-01-01T00:00:00.000000005Z.
    std::snprintf(fraction, sizeof fraction, ".%09ldZ", static_cast<long>(t.tv_nsec));
    return std::string(text, n) + fraction;
}

// Whole seconds in UTC with no fraction, as used for the `partly` and `undone` marks; nanoseconds
// are dropped.
std::string JournalTimeText(std::time_t t)
{
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

bool ParseJournalTime(std::string_view text, timespec* out)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction]Z, each field its fixed number of digits.
    auto digits = [&](std::size_t at, std::size_t count, int* value) {
        if (at + count > text.size())
            return false;
        *value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            *value = *value * 10 + (text[i] - '0');
        }
        return true;
    };
    std::tm tm{};
    int year = 0, month = 0;
    // The size check of at least 20 covers the 19 fixed characters plus one more, so text[19] can
    // be read below without a further check.
    if (text.size() < 20 || !digits(0, 4, &year) || text[4] != '-' || !digits(5, 2, &month) ||
        text[7] != '-' || !digits(8, 2, &tm.tm_mday) || text[10] != 'T' ||
        !digits(11, 2, &tm.tm_hour) || text[13] != ':' || !digits(14, 2, &tm.tm_min) ||
        text[16] != ':' || !digits(17, 2, &tm.tm_sec))
        return false;
    // A second of 60 (a leap second) is accepted, and days are checked only against 31; timegm
    // carries either over into the next minute or month.
    if (month < 1 || month > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return false;
    long nanoseconds = 0;
    std::size_t at = 19;
    if (text[at] == '.') {
        std::size_t count = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
            nanoseconds = nanoseconds * 10 + (text[at] - '0');
        // From one to nine fraction digits, scaled to nanoseconds: ".5" becomes 500000000. Ten
        // digits or a bare "." are refused.
        if (count == 0 || count > 9)
            return false;
        for (; count < 9; ++count)
            nanoseconds *= 10;
    }
    // Exactly one 'Z' must end the text, with nothing after it.
    if (at + 1 != text.size() || text[at] != 'Z')
        return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    out->tv_sec = ::timegm(&tm);
    out->tv_nsec = nanoseconds;
    return true;
}

bool JournalLine::operator==(const JournalLine& other) const
{
    // Every field is compared whatever the kind, so two lines of one kind differ if a field their
    // kind does not use was left with a different value.
    return kind == other.kind && version == other.version && text == other.text &&
           device == other.device && inode == other.inode && time.tv_sec == other.time.tv_sec &&
           time.tv_nsec == other.time.tv_nsec && oldPath == other.oldPath &&
           newPath == other.newPath && number == other.number && volume == other.volume &&
           under == other.under && hasStamp == other.hasStamp && stamp == other.stamp;
}

std::string FormatJournalLine(const JournalLine& line)
{
    // The line is returned without a newline; JournalHeader, LostLine, UndoMarks and RefusedAtLine
    // add it.
    std::string out(KeywordFor(line.kind));
    switch (line.kind) {
    case Kind::kVersion:
        return out + " " + std::to_string(line.version);
    case Kind::kTop:
        out.push_back(' ');
        AppendEscaped(&out, line.text);
        return out;
    case Kind::kTopId:
        return out + " " + Number(line.device) + " " + Number(line.inode);
    case Kind::kTopVolume:
        out.push_back(' ');
        AppendEscaped(&out, line.volume);
        out.push_back(' ');
        AppendEscaped(&out, line.under);
        return out;
    case Kind::kStart:
        return out + " " + JournalTimeNanoseconds(line.time);
    case Kind::kAt:
        return out + " " + std::to_string(static_cast<long long>(line.time.tv_sec));
    case Kind::kRename:
        AppendRecord(&out, line);
        return out;
    case Kind::kFolder:
        out.push_back(' ');
        AppendEscaped(&out, line.text);
        return out;
    case Kind::kMove:
        out.append(" ").append(Number(line.number));
        AppendRecord(&out, line);
        return out;
    case Kind::kRefused:
        // Number 0 gives the bare `refused`, which ParseMarkFields reads back as 0.
        return line.number == 0 ? out : out + " " + Number(line.number);
    case Kind::kLost:
        return out + " " + Number(line.number);
    case Kind::kKeep:
        return out + " " + Number(line.number);
    case Kind::kPartly:
        return out + " " + JournalTimeText(line.time.tv_sec) + " " + Number(line.number);
    case Kind::kUndone:
        return out + " " + JournalTimeText(line.time.tv_sec);
    }
    return out;
}

bool ParseJournalLine(std::string_view line, JournalLine* out, std::string* why)
{
    // The line is taken without its newline. A NUL byte is refused before splitting, so no field
    // can hold one unescaped.
    if (line.find('\0') != std::string_view::npos) {
        *why = "it holds a NUL byte";
        return false;
    }
    const std::vector<std::string_view> f = Fields(line);
    // Fields always returns at least one field, so f[0] is there even for an empty line, which
    // matches no keyword.
    for (const KeywordOf& k : kKeywords) {
        if (f[0] == k.key)
            return ParseFields(k.kind, f, out, why);
    }
    *why = "it is not understood";
    return false;
}

// Writes, in order, a folder line when folder is non-empty, an `at` line when atSecond is 0 or
// more, and the move line without its newline. The buffer must hold MostMoveBytes for the same
// sizes. *moveLine gets where the move line begins, so that its place can be found apart from the
// lines written before it.
char* PutMoveRecord(char* to, std::string_view folder, std::time_t atSecond,
                    std::uint64_t folderLine, dev_t device, ino_t inode, std::string_view oldName,
                    std::string_view newName, const FileStamp* stamp, char** moveLine)
{
    if (!folder.empty()) {
        to = Put(to, journalkey::kFolder);
        *to++ = ' ';
        to = PutEscaped(to, folder);
        *to++ = '\n';
    }
    if (atSecond >= 0) {
        to = Put(to, journalkey::kAt);
        *to++ = ' ';
        // The second goes through long long, so it is written signed as FormatJournalLine writes
        // it.
        to = std::to_chars(to, to + 24, static_cast<long long>(atSecond)).ptr;
        *to++ = '\n';
    }
    if (moveLine)
        *moveLine = to;
    to = Put(to, journalkey::kMove);
    *to++ = ' ';
    to = PutNumber(to, folderLine);
    *to++ = ' ';
    to = PutNumber(to, device);
    *to++ = ' ';
    to = PutNumber(to, inode);
    *to++ = ' ';
    to = PutEscaped(to, oldName);
    *to++ = ' ';
    to = PutEscaped(to, newName);
    if (stamp) {
        *to++ = ' ';
        to = PutNumber(to, stamp->size);
        *to++ = ' ';
        to = PutNumber(to, stamp->modified);
    }
    return to;
}

// The six numbers are the at second, the folder-line place, the device, the inode, the size and
// the time. 48 covers the keywords, spaces and newlines.
std::size_t MostMoveBytes(std::size_t folderSize, std::size_t oldSize, std::size_t newSize)
{
    // The folder line, and every name byte escaped to four, six numbers of at most 20 digits,
    // keywords and spaces.
    return MostEscaped(folderSize) + MostEscaped(oldSize) + MostEscaped(newSize) + 6 * 20 + 48;
}

void RecentFolderLines::Add(std::string_view folder, std::uint64_t offset)
{
    // The first line goes to slot 0, and each later one to the next slot, wrapping around. With
    // four slots, six Adds fill slots 0,1,2,3,0,1, so slots 0 and 1 hold the fifth and sixth
    // lines.
    m_newest = m_count == 0 ? 0 : (m_newest + 1) % m_lines.size();
    m_lines[m_newest].folder.assign(folder);
    m_lines[m_newest].offset = offset;
    // m_count keeps growing past the slot count; readers take the smaller of the two as the number
    // of valid slots.
    ++m_count;
}

const std::string* RecentFolderLines::Find(std::uint64_t offset) const
{
    // Searched from age 0 up through the valid slots only. The pointer returned lives in the ring
    // and is overwritten once enough later Adds wrap around to its slot.
    const std::size_t known = std::min(m_count, m_lines.size());
    for (std::size_t age = 0; age < known; ++age) {
        if (Newest(age).offset == offset)
            return &Newest(age).folder;
    }
    return nullptr;
}

long long RecentFolderLines::OffsetOf(std::string_view folder) const
{
    const std::size_t known = std::min(m_count, m_lines.size());
    for (std::size_t age = 0; age < known; ++age) {
        if (Newest(age).folder == folder)
            return static_cast<long long>(Newest(age).offset);
    }
    // -1 when the folder is not among the lines still kept, so no recent folder line can be named
    // for it.
    return -1;
}

std::string RefusedAtLine(std::uint64_t place)
{
    // Carries its newline; place must not be 0, which ParseMarkFields refuses for this form.
    return std::string(journalkey::kRefused) + " " + Number(place) + "\n";
}

std::string PathInFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // Adds a slash unless the folder already ends in one: ("a","b") gives "a/b", ("/","b") gives
    // "/b", and an empty folder gives "/b".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::string JournalHeader(const std::string& top, dev_t topDevice, ino_t topInode,
                          const timespec& start, const JournalVolume* volume, int version)
{
    JournalLine line;
    line.kind = Kind::kVersion;
    // A version of 0 picks the default: kJournalVolumeVersion when a volume is given, else
    // kJournalVersion.
    line.version = version != 0 ? version : volume ? kJournalVolumeVersion : kJournalVersion;
    std::string header = FormatJournalLine(line) + "\n";
    line.kind = Kind::kTop;
    line.text = top;
    header += FormatJournalLine(line) + "\n";
    line.kind = Kind::kTopId;
    line.device = topDevice;
    line.inode = topInode;
    header += FormatJournalLine(line) + "\n";
    // The volume line is written only when a volume is given, between the top's identity and the
    // start.
    if (volume) {
        line.kind = Kind::kTopVolume;
        line.volume = volume->name;
        line.under = volume->under;
        header += FormatJournalLine(line) + "\n";
    }
    line.kind = Kind::kStart;
    line.time = start;
    return header + FormatJournalLine(line) + "\n";
}

std::string LostLine(std::uint64_t count)
{
    JournalLine line;
    line.kind = Kind::kLost;
    line.number = count;
    return FormatJournalLine(line) + "\n";
}

// An empty keep list always gives `undone NOW` alone, so this function cannot write `partly NOW
// 0`.
std::string UndoMarks(const std::vector<std::uint64_t>& keep, std::time_t now)
{
    JournalLine line;
    line.time.tv_sec = now;
    if (keep.empty()) {
        line.kind = Kind::kUndone;
        return FormatJournalLine(line) + "\n";
    }
    std::string marks;
    line.kind = Kind::kKeep;
    // Keep lines are written in the order given, then `partly` with their count: {7,3} gives "keep
    // 7", "keep 3" and "partly NOW 2", each on its own line.
    for (const std::uint64_t number : keep) {
        line.number = number;
        marks += FormatJournalLine(line) + "\n";
    }
    line.kind = Kind::kPartly;
    line.number = keep.size();
    return marks + FormatJournalLine(line) + "\n";
}

} // namespace pelrin
