// The job journal: writing one while a job runs (reading is engine/journalreader.cpp). The
// format (docs/journal.md) is text: a version line, then one line per record, each field escaped
// so that any byte sequence comes back exactly and no field holds a space or a line end.

#include "engine/journal.h"

#include "engine/journalreader.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"
#include "util/direntry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace pelrin {

namespace {

constexpr char kVersionLine[] = "pelrin-journal 2";
constexpr char kSuffix[] = ".journal";
constexpr char kTempSuffix[] = ".tmp";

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

// As AppendEscaped, into room of at least 4 * bytes.size() + 2 bytes; returns the end.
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

// Why the journal's file can't take a record.
std::string AreaError(const MappedAppend& area)
{
    if (area.Cut())
        return kJournalCutText;
    return std::strerror(area.Error());
}

// Removes the hidden journals that jobs killed while making them left behind: those whose lock
// is free (a job that is making one holds it).
void RemoveStaleTempJournals(const std::string& dir)
{
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name.size() > 1 && name[0] == '.' && name.ends_with(std::string(kSuffix) + kTempSuffix))
            stale.emplace_back(name);
    }
    for (const std::string& name : stale) {
        const std::string path = dir + "/" + name;
        FdHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
    }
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

    // The journal is made under a hidden name (".NAME.tmp", which no reader lists), locked and
    // given its header there, and only then renamed to its name: a job killed meanwhile leaves no
    // journal without a header behind, which would stand in the way of Undo Last Job.
    // The name: the start time (UTC) to the microsecond, then the process id; a name already
    // taken moves on by one microsecond.
    long micro = start.tv_nsec / 1000;
    std::tm tm{};
    ::gmtime_r(&start.tv_sec, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    auto nameAt = [&](long us) {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, ".%06ld-", us);
        return std::string(stamp) + fraction + std::to_string(::getpid()) + kSuffix;
    };
    FdHandle fd;
    std::string temp;
    for (int attempt = 0; attempt < 1000 && !fd; ++attempt, micro = (micro + 1) % 1000000) {
        temp = dir + "/." + nameAt(micro) + kTempSuffix;
        fd.reset(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST)
            return FailWith(errno, reason);
    }
    if (!fd)
        return FailWith(EEXIST, reason);
    m_path = temp;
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
    int renamed = EEXIST;
    for (int attempt = 0; attempt < 1000 && renamed == EEXIST; ++attempt) {
        const std::string path = dir + "/" + nameAt(micro);
        renamed = RenameNoReplaceAt(AT_FDCWD, temp.c_str(), path.c_str());
        if (renamed == 0)
            m_path = path;
        micro = (micro + 1) % 1000000;
    }
    if (renamed != 0) {
        m_area.Close();
        return fail(renamed);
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
        m_error = AreaError(m_area);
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
        m_error = AreaError(m_area);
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
    if (m_area.Cut() && m_error.empty())
        m_error = kJournalCutText;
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
        RemoveStaleTempJournals(m_dir);
    }
    if (m_fd.reset() != 0 && error == 0)
        error = errno;
    if (m_area.Cut()) {
        if (reason)
            *reason = kJournalCutText;
        return false;
    }
    if (error != 0)
        return FailWith(error, reason);
    return true;
}

} // namespace pelrin
