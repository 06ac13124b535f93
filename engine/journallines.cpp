// Understanding and checking one journal line. Every field is checked here, so that a line that
// passes can be acted on: numbers in range, names unescaped exactly, paths under the job's folder.

#include "engine/journallines.h"

#include <charconv>
#include <limits>
#include <vector>

namespace pelrin {

namespace {

// Digit value of one hex character, lower or upper case, or -1 so the caller can refuse the field.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Printable ASCII stands for itself, every other byte is \xHH, an empty field is "".
bool Unescape(std::string_view field, std::string* out)
{
    out->clear();
    // The two-quote field is the only way to write an empty name, so a field with no bytes at all
    // is not one a writer makes and is refused.
    if (field == "\"\"")
        return true;
    if (field.empty())
        return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            // A quote, space, control byte or byte from 0x7f up never stands for itself, so it
            // can't appear bare.
            if (c == '"' || c == '\'' || static_cast<unsigned char>(c) <= 0x20 ||
                static_cast<unsigned char>(c) >= 0x7f)
                return false;
            out->push_back(c);
            continue;
        }
        // An escape needs exactly `\x` plus two hex digits after the backslash. With "a\x41" (size
        // 5) and i = 1, i + 3 = 4 is still inside, so it passes; a field cut to "a\x4" fails here.
        if (i + 3 >= field.size() || field[i + 1] != 'x')
            return false;
        const int high = HexValue(field[i + 2]);
        const int low = HexValue(field[i + 3]);
        if (high < 0 || low < 0)
            return false;
        // For `\x41`, high = 4 and low = 1 give byte 65. The loop's ++i then lands past the two
        // digits.
        out->push_back(static_cast<char>(high * 16 + low));
        i += 3;
    }
    return true;
}

// A decimal number that fits T; a sign, a leading '+', spaces or an overflow are refused.
template <typename T>
bool ParseNumber(std::string_view text, T* value)
{
    unsigned long long n = 0;
    const char* end = text.data() + text.size();
    // The first character must be a digit, so "-1", "+1" and " 1" are refused before from_chars
    // sees them.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc{} || ptr != end)
        return false;
    // The number is read as unsigned long long and then checked against T's own maximum. A dev_t,
    // ino_t or time_t that does not fit is refused rather than cut short.
    if (n > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        return false;
    *value = static_cast<T>(n);
    return true;
}

// Splits on every single space, so two spaces give an empty field and a trailing space an extra
// one, and the field counts then refuse the line. An empty line yields one empty field, so f[0]
// below always exists. "a b" gives "a" and "b", and the loop stops at start 4 > 3.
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

// A plain name is one path component that moves nowhere: not empty, ".", "..", nor holding '/' or
// NUL.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The folder of path (without the last '/') and its last name; false without a '/'.
bool SplitLast(const std::string& path, std::string_view* folder, std::string_view* name)
{
    // "/a/b" gives folder "/a" and name "b"; "/b" gives folder "" and name "b".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    *folder = std::string_view(path).substr(0, slash);
    *name = std::string_view(path).substr(slash + 1);
    return true;
}

} // namespace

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
    // At least 20 characters, so text[19] below is inside and every fixed-position check reads
    // within the text.
    if (text.size() < 20 || !digits(0, 4, &year) || text[4] != '-' || !digits(5, 2, &month) ||
        text[7] != '-' || !digits(8, 2, &tm.tm_mday) || text[10] != 'T' ||
        !digits(11, 2, &tm.tm_hour) || text[13] != ':' || !digits(14, 2, &tm.tm_min) ||
        text[16] != ':' || !digits(17, 2, &tm.tm_sec))
        return false;
    // Day 31 is accepted for every month and second 60 for a leap second; timegm folds what lies
    // outside the month into the next.
    if (month < 1 || month > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return false;
    long nanoseconds = 0;
    std::size_t at = 19;
    // A fraction of one to nine digits is scaled to nanoseconds. ".5" counts 1 digit, 5 × 10^8 =
    // 500000000.
    if (text[at] == '.') {
        std::size_t count = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
            nanoseconds = nanoseconds * 10 + (text[at] - '0');
        if (count == 0 || count > 9)
            return false;
        for (; count < 9; ++count)
            nanoseconds *= 10;
    }
    // The 'Z' must be the last character, so nothing may follow the time.
    if (at + 1 != text.size() || text[at] != 'Z')
        return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    out->tv_sec = ::timegm(&tm);
    out->tv_nsec = nanoseconds;
    return true;
}

std::string JournalTimeText(std::time_t t)
{
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    // The text is 20 characters plus NUL, well within 32 bytes.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

bool ParseJournalLine(std::string_view line, JournalLine* out, std::string* why)
{
    using Kind = JournalLine::Kind;
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    // A NUL anywhere is refused before splitting, so no field can carry one.
    if (line.find('\0') != std::string_view::npos)
        return bad("it holds a NUL byte");
    const std::vector<std::string_view> f = Fields(line);
    const std::string_view key = f[0];
    if (key == "pelrin-journal") {
        out->kind = Kind::kVersion;
        // Only versions 1 and 2 pass, each one digit, so the version is that digit's value.
        if (f.size() != 2 || (f[1] != "1" && f[1] != "2"))
            return bad("it is not a journal of a version this program reads");
        out->version = f[1][0] - '0';
    } else if (key == "top") {
        out->kind = Kind::kTop;
        if (f.size() != 2 || !Unescape(f[1], &out->text))
            return bad("the folder is not understood");
        if (out->text.find('\0') != std::string::npos)
            return bad("the folder holds a NUL byte");
    } else if (key == "topid") {
        out->kind = Kind::kTopId;
        if (f.size() != 3 || !ParseNumber(f[1], &out->device) || !ParseNumber(f[2], &out->inode))
            return bad("the folder's device or inode number is not understood or out of range");
    } else if (key == "start") {
        out->kind = Kind::kStart;
        if (f.size() != 2 || !ParseJournalTime(f[1], &out->time))
            return bad("the start time is not understood");
    } else if (key == "at") {
        out->kind = Kind::kAt;
        // `at` holds whole seconds only, so the nanoseconds are cleared here and no earlier line's
        // value is left behind.
        out->time = timespec{};
        if (f.size() != 2 || !ParseNumber(f[1], &out->time.tv_sec))
            return bad("the time is not understood or out of range");
    } else if (key == "rename") {
        out->kind = Kind::kRename;
        // A rename has its keyword, the device, the inode and the two escaped names.
        if (f.size() != 5)
            return bad("the record is not understood");
        if (!ParseNumber(f[1], &out->device) || !ParseNumber(f[2], &out->inode))
            return bad("the device or inode number is not understood or out of range");
        if (!Unescape(f[3], &out->oldPath) || !Unescape(f[4], &out->newPath))
            return bad("a name is not understood");
    } else if (key == "refused") {
        out->kind = Kind::kRefused;
        if (f.size() != 1)
            return bad("the record is not understood");
    } else if (key == "keep") {
        out->kind = Kind::kKeep;
        // Line numbers start at 1, and `keep` must name a line, so 0 is refused.
        if (f.size() != 2 || !ParseNumber(f[1], &out->number) || out->number == 0)
            return bad("the line number is not understood or out of range");
    } else if (key == "partly") {
        out->kind = Kind::kPartly;
        // A `partly` mark closes at least one keep line; with none, an undo writes `undone`
        // instead.
        if (f.size() != 3 || !ParseJournalTime(f[1], &out->time) ||
            !ParseNumber(f[2], &out->number) || out->number == 0)
            return bad("the mark is not understood");
    } else if (key == "undone") {
        out->kind = Kind::kUndone;
        if (f.size() != 2 || !ParseJournalTime(f[1], &out->time))
            return bad("the mark is not understood");
    } else {
        return bad("it is not understood");
    }
    return true;
}

bool CheckRecordPaths(const std::string& top, const std::string& oldPath,
                      const std::string& newPath, std::string* why)
{
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    if (oldPath.find('\0') != std::string::npos || newPath.find('\0') != std::string::npos)
        return bad("a name holds a NUL byte");
    std::string_view oldFolder, oldName, newFolder, newName;
    // SplitLast succeeding means each path holds a '/', so it is not empty and [0] can be read.
    if (!SplitLast(oldPath, &oldFolder, &oldName) || !SplitLast(newPath, &newFolder, &newName) ||
        oldPath[0] != '/' || newPath[0] != '/')
        return bad("a name is not an absolute path");
    if (oldFolder != newFolder)
        return bad("the old and the new name are in different folders");
    if (!IsPlainName(oldName) || !IsPlainName(newName))
        return bad("a name ends in an empty name, \".\" or \"..\"");

    // The folder is top itself, or top followed by plain names. A top that ends in '/' (the root,
    // or a folder given so) is followed by the names directly.
    std::string_view base(top);
    // Trailing slashes of top are dropped: "/home/u/" becomes "/home/u". "/" stays "/" and is then
    // made "", so a file directly in the root has folder "" and matches.
    while (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    std::string_view folder = oldFolder;
    if (base == "/")
        base = "";
    // This is a plain prefix match, so it must be followed by the '/' check below. Top "/home/u"
    // with folder "/home/uv" leaves rest "v" and is refused there.
    if (folder.substr(0, base.size()) != base)
        return bad("the file is not in the job's folder");
    std::string_view rest = folder.substr(base.size());
    if (rest.empty())
        return true;
    if (rest[0] != '/')
        return bad("the file is not in the job's folder");
    rest.remove_prefix(1);
    // Each component after top must be plain: "/home/u/a/b" checks "a" and "b", while
    // "/home/u/a//b" yields an empty component and is refused.
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (!IsPlainName(component))
            return bad("the folder holds an empty name, \".\" or \"..\"");
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

} // namespace pelrin
