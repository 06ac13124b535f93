// The job journal: writing one while a job runs, reading, listing and marking journals. The
// format (docs/journal.md) is text: a version line, then one line per record, each field escaped
// so that any byte sequence comes back exactly and no field holds a space or a line end.

#include "engine/journal.h"

#include "engine/resultsoutput.h"
#include "platform/os/fileio.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pelrin {

namespace {

constexpr char kVersionLine[] = "pelrin-journal 2";
constexpr char kVersion1Line[] = "pelrin-journal 1";
constexpr char kSuffix[] = ".journal";

// Printable ASCII stays as it is, except the backslash and the quotes; every other byte (space,
// line ends, controls, bytes of 0x80 and above) is written as \xHH. An empty field is "".
void AppendEscaped(std::string* out, std::string_view bytes)
{
    if (bytes.empty()) {
        out->append("\"\"");
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '\'') {
            out->push_back(ch);
        } else {
            out->append("\\x");
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 15]);
        }
    }
}

char* Put(char* to, std::string_view text)
{
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// AppendEscaped into room of at least 4 * bytes.size() + 2 bytes; returns the end.
char* PutEscaped(char* to, std::string_view bytes)
{
    if (bytes.empty())
        return Put(to, "\"\"");
    static const char kHex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '\'') {
            *to++ = ch;
        } else {
            *to++ = '\\';
            *to++ = 'x';
            *to++ = kHex[c >> 4];
            *to++ = kHex[c & 15];
        }
    }
    return to;
}

// UTC in ISO 8601 with nanoseconds ("2026-12-12T17:15:02.123456789Z").
std::string IsoTimeNanoseconds(const timespec& t)
{
    std::tm tm{};
    ::gmtime_r(&t.tv_sec, &tm);
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09ldZ", static_cast<long>(t.tv_nsec));
    return std::string(text, n) + fraction;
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

// The journal names in dir, sorted: oldest first, since names begin with the start time.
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

std::string JournalDirectory()
{
    // XDG_STATE_HOME counts only as an absolute path; anything else is ignored, as other XDG
    // programs do.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/pelrin/jobs";
    // Without a home folder there is no place for journals: empty, and creating one is refused.
    const std::string home = HomeDirectory();
    if (home.empty())
        return {};
    return home + (home.back() == '/' ? "" : "/") + ".local/state/pelrin/jobs";
}

JobJournal::~JobJournal()
{
    Close(nullptr);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, std::string* reason)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Create(dir, topDir, now, reason);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, std::time_t start,
                        std::string* reason)
{
    return Create(dir, topDir, timespec{start, 0}, reason);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, const timespec& start,
                        std::string* reason)
{
    Close(nullptr);
    m_error.clear();
    m_records = 0;
    if (dir.empty()) {
        if (reason)
            *reason = "there is no home folder (HOME is not set and the user database has none)";
        return false;
    }
    // The top folder's identity, so that an undo can tell the job's folder from another one
    // that has its name now.
    struct stat top {};
    if (::stat(topDir.c_str(), &top) != 0) {
        const int error = errno;
        if (reason)
            *reason = topDir + ": " + std::strerror(error);
        return false;
    }
    if (!MakeDirectories(dir, reason))
        return false;

    // The name: the start time (UTC) to the microsecond, then the process id; a name already
    // taken moves on by one microsecond.
    long micro = start.tv_nsec / 1000;
    std::tm tm{};
    ::gmtime_r(&start.tv_sec, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    FdHandle fd;
    for (int attempt = 0; attempt < 1000 && !fd; ++attempt, micro = (micro + 1) % 1000000) {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, ".%06ld-", micro);
        m_path = dir + "/" + stamp + fraction + std::to_string(::getpid()) + kSuffix;
        fd.reset(::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST)
            return FailWith(errno, reason);
    }
    if (!fd)
        return FailWith(EEXIST, reason);
    auto fail = [&](int error) {
        ::unlink(m_path.c_str());
        return FailWith(error, reason);
    };
    // Held until the journal is closed: an undo started meanwhile sees that the job still runs.
    if (::flock(fd.get(), LOCK_EX) != 0)
        return fail(errno);
    if (const int error = m_area.Open(fd.get()); error != 0)
        return fail(error);

    std::string header;
    header.assign(kVersionLine).append("\ntop ");
    AppendEscaped(&header, topDir);
    header.append("\ntopid ").append(std::to_string(static_cast<unsigned long long>(top.st_dev)))
        .append(" ").append(std::to_string(static_cast<unsigned long long>(top.st_ino)))
        .append("\nstart ").append(IsoTimeNanoseconds(start)).append("\n");
    char* to = m_area.Room(header.size());
    if (!to) {
        const int error = m_area.Error();
        m_area.Close();
        return fail(error);
    }
    std::memcpy(to, header.data(), header.size());
    if (!m_area.Commit(header.size())) {
        const int error = m_area.Error();
        m_area.Close();
        return fail(error);
    }
    // The journal's name is in its folder for good once the folder is synced: after a power cut
    // the records that reached the disk are found again.
    if (const int error = SyncDirectory(dir); error != 0) {
        m_area.Close();
        return fail(error);
    }
    m_fd = std::move(fd);
    m_dir = dir;
    m_lastAt = -1;
    return true;
}

bool JobJournal::Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                        ino_t inode)
{
    if (!m_fd) {
        if (m_error.empty())
            m_error = std::strerror(EBADF);
        return false;
    }
    // The whole second of the rename, from the clock the kernel reads without a system call; an
    // "at" line goes before the record when it has changed.
    const std::time_t now = std::time(nullptr);
    const bool newSecond = now != m_lastAt;
    // The longest the lines can be: every name byte escaped to four, two numbers of 20 digits.
    const std::size_t most = 4 * (oldPath.size() + newPath.size()) + 2 * 20 + 64 + (newSecond ? 32 : 0);
    char* to = m_area.Room(most);
    if (!to) {
        m_error = std::strerror(m_area.Error());
        return false;
    }
    char* const begin = to;
    if (newSecond) {
        to = Put(to, "at ");
        to = std::to_chars(to, to + 24, static_cast<long long>(now)).ptr;
        *to++ = '\n';
    }
    to = Put(to, "rename ");
    to = std::to_chars(to, to + 24, static_cast<unsigned long long>(device)).ptr;
    *to++ = ' ';
    to = std::to_chars(to, to + 24, static_cast<unsigned long long>(inode)).ptr;
    *to++ = ' ';
    to = PutEscaped(to, oldPath);
    *to++ = ' ';
    to = PutEscaped(to, newPath);
    // The line end is stored last: a process killed before it leaves a line without its end,
    // which readers ignore, never a whole line with a part missing.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *to++ = '\n';
    if (!m_area.Commit(static_cast<std::size_t>(to - begin))) {
        m_error = std::strerror(m_area.Error());
        return false;
    }
    m_lastAt = now;
    ++m_records;
    return true;
}

void JobJournal::Refused()
{
    if (!m_fd || m_records == 0)
        return;
    static const char kRefused[] = "refused\n";
    char* to = m_area.Room(sizeof kRefused - 1);
    if (!to)
        return;
    std::memcpy(to, kRefused, sizeof kRefused - 1);
    if (m_area.Commit(sizeof kRefused - 1))
        --m_records;
}

bool JobJournal::Close(std::string* reason)
{
    if (!m_fd)
        return true;
    // The room allocated ahead is given back, and the records are on the disk before the job
    // says it is done.
    int error = m_area.Close();
    if (m_records == 0) {
        ::unlink(m_path.c_str());
    } else {
        if (error == 0)
            error = FlushToDisk(m_fd.get());
        // Only the newest journals are kept, this one included. It is done here rather than at
        // the start, so that a job that renamed nothing costs no older journal.
        const std::vector<std::string> names = JournalNames(m_dir);
        const std::size_t keep = static_cast<std::size_t>(kJournalsKept);
        for (std::size_t i = 0; i + keep < names.size(); ++i)
            ::unlink((m_dir + "/" + names[i]).c_str());
    }
    if (m_fd.reset() != 0 && error == 0)
        error = errno;
    if (error != 0)
        return FailWith(error, reason);
    return true;
}

bool ReadJournal(const std::string& path, Journal* journal, std::string* reason)
{
    *journal = Journal{};
    journal->path = path;
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return FailWith(errno, reason);
    int error = 0;
    std::string text = ReadWhole(fd.get(), &error);
    if (error != 0)
        return FailWith(error, reason);
    // A journal is longer than its content while its job runs (or after it was killed): the
    // content ends at the first NUL byte.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);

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
            if (line != kVersionLine && line != kVersion1Line)
                return notJournal(0);
            continue;
        }
        const std::vector<std::string_view> f = Fields(line);
        if (f[0] == "top" && f.size() == 2) {
            if (!Unescape(f[1], &journal->topDir))
                return notJournal(lineNo);
            sawTop = true;
        } else if (f[0] == "start" && f.size() == 2) {
            // Version 2 gives nanoseconds; the whole second is what is kept.
            std::string time(f[1]);
            if (const std::size_t dot = time.find('.'); dot != std::string::npos &&
                                                       time.back() == 'Z')
                time = time.substr(0, dot) + "Z";
            if (!ParseIsoTime(time, &journal->start))
                return notJournal(lineNo);
        } else if ((f[0] == "topid" && f.size() == 3) || (f[0] == "at" && f.size() == 2)) {
            // Read by the undo's own checks; nothing to keep here.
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
