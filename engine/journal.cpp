// The job journal: writing one while a job runs (reading is engine/journalreader.cpp). The
// format (docs/journal.md) is text: a version line, then one line per record, each field escaped
// so that any byte sequence comes back exactly and no field holds a space or a line end.

#include "engine/journal.h"

#include "engine/journalreader.h"

#include "engine/resultsoutput.h"
#include "platform/os/handles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// UTC in ISO 8601 ("2026-12-12T17:15:02Z"), so that a journal reads the same in any zone.
std::string IsoTime(std::time_t t)
{
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

// Makes dir and the directories above it that are missing, for this user only.
bool MakeDirectories(const std::string& dir, std::string* reason)
{
    for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return FailWith(errno, reason);
        if (at == std::string::npos)
            break;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return FailWith(errno, reason);
    if (!S_ISDIR(st.st_mode))
        return FailWith(ENOTDIR, reason);
    return true;
}

} // namespace

std::string JournalDirectory()
{
    // XDG_STATE_HOME counts only as an absolute path; anything else is ignored, as other XDG
    // programs do.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/pelrin/jobs";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.local/state/pelrin/jobs";
}

JobJournal::~JobJournal()
{
    Close(nullptr);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, std::time_t start,
                        std::string* reason)
{
    Close(nullptr);
    m_error.clear();
    m_records = 0;
    if (!MakeDirectories(dir, reason))
        return false;

    // The name: the start time (UTC) to the microsecond, then the process id. The microseconds
    // come from the clock; a name already taken moves on by one.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long micro = now.tv_nsec / 1000;
    std::tm tm{};
    ::gmtime_r(&start, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    FdHandle fd;
    for (int attempt = 0; attempt < 1000 && !fd; ++attempt, micro = (micro + 1) % 1000000) {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, ".%06ld-", micro);
        m_path = dir + "/" + stamp + fraction + std::to_string(::getpid()) + kSuffix;
        fd.reset(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST)
            return FailWith(errno, reason);
    }
    if (!fd)
        return FailWith(EEXIST, reason);
    // Held until the journal is closed: an undo started meanwhile sees that the job still runs.
    if (::flock(fd.get(), LOCK_EX) != 0) {
        const int error = errno;
        ::unlink(m_path.c_str());
        return FailWith(error, reason);
    }

    m_buffer.assign(kVersionLine).append("\ntop ");
    AppendEscaped(&m_buffer, topDir);
    m_buffer.append("\nstart ").append(IsoTime(start)).append("\n");
    if (const int error = WriteAll(fd.get(), m_buffer.data(), m_buffer.size()); error != 0) {
        ::unlink(m_path.c_str());
        return FailWith(error, reason);
    }
    m_fd = std::move(fd);
    m_dir = dir;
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
    m_buffer.assign("rename ").append(std::to_string(static_cast<unsigned long long>(device)))
        .append(" ").append(std::to_string(static_cast<unsigned long long>(inode))).append(" ");
    AppendEscaped(&m_buffer, oldPath);
    m_buffer.push_back(' ');
    AppendEscaped(&m_buffer, newPath);
    m_buffer.push_back('\n');
    // One write() for the whole record: O_APPEND puts it at the end as one piece.
    if (const int error = WriteAll(m_fd.get(), m_buffer.data(), m_buffer.size()); error != 0) {
        m_error = std::strerror(error);
        return false;
    }
    ++m_records;
    return true;
}

void JobJournal::Refused()
{
    if (!m_fd || m_records == 0)
        return;
    static const char kRefused[] = "refused\n";
    if (WriteAll(m_fd.get(), kRefused, sizeof kRefused - 1) == 0)
        --m_records;
}

bool JobJournal::Close(std::string* reason)
{
    if (!m_fd)
        return true;
    const int closed = m_fd.reset();
    const int error = closed != 0 ? errno : 0;
    if (m_records == 0) {
        ::unlink(m_path.c_str());
    } else {
        // Only the newest journals are kept, this one included. It is done here rather than at
        // the start, so that a job that renamed nothing costs no older journal.
        const std::vector<std::string> names = JournalNames(m_dir);
        const std::size_t keep = static_cast<std::size_t>(kJournalsKept);
        for (std::size_t i = 0; i + keep < names.size(); ++i)
            ::unlink((m_dir + "/" + names[i]).c_str());
    }
    if (error != 0)
        return FailWith(error, reason);
    return true;
}

} // namespace pelrin
