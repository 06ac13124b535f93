// Reading journals: one journal, a folder's list, the newest to take back, the running job's
// lock, and the undone mark. The format (docs/journal.md) is text: a version line, then one line
// per record, each field escaped so that any byte sequence comes back exactly.

#include "engine/journalreader.h"

#include "engine/resultsoutput.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace pelrin {

namespace {

constexpr char kVersionLine[] = "pelrin-journal 1";
constexpr char kSuffix[] = ".journal";

bool FailWith(int error, std::string* reason)
{
    if (reason)
        *reason = std::strerror(error);
    return false;
}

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

bool Unescape(std::string_view field, std::string* out)
{
    out->clear();
    if (field == "\"\"")
        return true;
    if (field.empty())
        return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            if (c == '"' || c == '\'')
                return false;
            out->push_back(c);
            continue;
        }
        if (i + 3 >= field.size() || field[i + 1] != 'x')
            return false;
        const int high = HexValue(field[i + 2]);
        const int low = HexValue(field[i + 3]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 3;
    }
    return true;
}

// UTC in ISO 8601 ("2026-12-12T17:15:02Z"), so that a journal reads the same in any zone.
std::string IsoTime(std::time_t t)
{
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

bool ParseIsoTime(std::string_view text, std::time_t* t)
{
    std::tm tm{};
    const std::string copy(text);
    const char* end = ::strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (!end || *end != '\0')
        return false;
    *t = ::timegm(&tm);
    return true;
}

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

template <typename T>
bool ParseNumber(std::string_view text, T* value)
{
    if (text.empty() || text.size() > 20)
        return false;
    unsigned long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    *value = static_cast<T>(n);
    return static_cast<unsigned long long>(*value) == n;
}

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}


std::string ReadWhole(int fd, int* error)
{
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return text;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    *error = 0;
    return text;
}

} // namespace

std::vector<std::string> JournalNames(const std::string& dir)
{
    std::vector<std::string> names;
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d.get())) {
        std::string name = e->d_name;
        if (name[0] != '.' && EndsWith(name, kSuffix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadJournal(const std::string& path, Journal* journal, std::string* reason)
{
    *journal = Journal{};
    journal->path = path;
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return FailWith(errno, reason);
    int error = 0;
    const std::string text = ReadWhole(fd.get(), &error);
    if (error != 0)
        return FailWith(error, reason);

    auto notJournal = [&](std::size_t line) {
        if (reason)
            *reason = line == 0 ? std::string("not a journal")
                                : "line " + std::to_string(line) + " is not understood";
        return false;
    };

    // Only whole lines count: what follows the last line end is a record cut short.
    std::size_t lineNo = 0;
    std::size_t start = 0;
    bool sawTop = false;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        const std::string_view line(text.data() + start, end - start);
        ++lineNo;
        if (lineNo == 1) {
            if (line != kVersionLine)
                return notJournal(0);
            continue;
        }
        const std::vector<std::string_view> f = Fields(line);
        if (f[0] == "top" && f.size() == 2) {
            if (!Unescape(f[1], &journal->topDir))
                return notJournal(lineNo);
            sawTop = true;
        } else if (f[0] == "start" && f.size() == 2) {
            if (!ParseIsoTime(f[1], &journal->start))
                return notJournal(lineNo);
        } else if (f[0] == "rename" && f.size() == 5) {
            JournalEntry entry;
            if (!ParseNumber(f[1], &entry.device) || !ParseNumber(f[2], &entry.inode) ||
                !Unescape(f[3], &entry.oldPath) || !Unescape(f[4], &entry.newPath))
                return notJournal(lineNo);
            journal->entries.push_back(std::move(entry));
        } else if (f[0] == "refused" && f.size() == 1) {
            // The rename recorded just before was refused by the system.
            if (!journal->entries.empty())
                journal->entries.pop_back();
        } else if (f[0] == "undone" && f.size() == 2) {
            journal->undone = true;
        } else {
            return notJournal(lineNo);
        }
    }
    if (lineNo == 0 || !sawTop)
        return notJournal(0);
    return true;
}

bool JournalInUse(const std::string& path)
{
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::vector<Journal> ListJournals(const std::string& dir)
{
    std::vector<Journal> journals;
    for (const std::string& name : JournalNames(dir)) {
        Journal journal;
        if (ReadJournal(dir + "/" + name, &journal, nullptr))
            journals.push_back(std::move(journal));
    }
    return journals;
}

bool LastUndoableJournal(const std::string& dir, Journal* journal)
{
    const std::vector<std::string> names = JournalNames(dir);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        Journal candidate;
        if (!ReadJournal(dir + "/" + *it, &candidate, nullptr))
            continue;
        // A journal of a job killed before its first rename holds nothing to take back.
        if (candidate.undone || candidate.entries.empty())
            continue;
        *journal = std::move(candidate);
        return true;
    }
    return false;
}

bool MarkUndone(const std::string& path, std::string* reason)
{
    FdHandle fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    if (!fd)
        return FailWith(errno, reason);
    // A record cut short by a killed job is dropped first, so that the mark is a line of its own.
    int error = 0;
    const std::string text = ReadWhole(fd.get(), &error);
    if (error != 0)
        return FailWith(error, reason);
    const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    if (whole != text.size() && ::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0)
        return FailWith(errno, reason);
    const std::string line = "undone " + IsoTime(std::time(nullptr)) + "\n";
    if (const int e = WriteAll(fd.get(), line.data(), line.size()); e != 0)
        return FailWith(e, reason);
    if (fd.reset() != 0)
        return FailWith(errno, reason);
    return true;
}

} // namespace pelrin
