// Reading journals: opening one safely, the checking pass from its start, the list of a folder,
// the newest journal to take back, the running job's lock, the records newest first for the undo
// and the marks it appends. The format is in docs/journal.md.

#include "engine/journalreader.h"

#include "util/pathutil.h"

#include "engine/backwardlines.h"
#include "engine/journallines.h"
#include "engine/resultsoutput.h"
#include "platform/os/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

constexpr char kSuffix[] = ".journal";

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Only a file and a folder that no one else may change are trusted: owned by the user, written
// by no group and no other user.
const char* Untrusted(const struct stat& st)
{
    if (st.st_uid != ::geteuid())
        return "is not owned by you";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by others";
    return nullptr;
}

// Opens path with flags after checking its folder and the file: a regular file, never through a
// symbolic link, never waiting (a FIFO or a device is refused before it is opened for reading).
bool OpenChecked(const std::string& path, int flags, FdHandle* out, std::string* reason)
{
    const auto [dir, name] = SplitFolderAndName(path);
    FdHandle dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dirFd || ::fstat(dirFd.get(), &st) != 0)
        return Refuse(reason, path + " cannot be read: " + std::strerror(errno));
    if (const char* why = Untrusted(st))
        return Refuse(reason, path + " is not trusted: its folder " + why);
    if (name.empty() || ::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Refuse(reason, path + " cannot be read: " + std::strerror(name.empty() ? EISDIR : errno));
    if (S_ISLNK(st.st_mode))
        return Refuse(reason, path + " is a symbolic link, not a journal");
    if (!S_ISREG(st.st_mode))
        return Refuse(reason, path + " is not a regular file");
    if (const char* why = Untrusted(st))
        return Refuse(reason, path + " is not trusted: it " + why);
    FdHandle fd(::openat(dirFd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0)
        return Refuse(reason, path + " cannot be read: " + std::strerror(errno));
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode) ||
        Untrusted(opened))
        return Refuse(reason, path + " changed while it was opened");
    *out = std::move(fd);
    return true;
}

// The checking pass: reads fd from its start one block at a time, checks every line and sums the
// journal up. scan (may be null) also gets what the undo needs.
class ForwardScan {
public:
    ForwardScan(Journal* journal, JournalScan* scan) : m_journal(journal), m_scan(scan) {}

    bool Run(int fd, std::string* reason);

private:
    bool Line(std::string_view text, std::uint64_t end, std::string* why);
    bool Fail(std::uint64_t line, const std::string& why, std::string* reason)
    {
        return Refuse(reason, m_journal->path + ", line " + std::to_string(line) + ": " + why);
    }

    Journal* m_journal;
    JournalScan* m_scan;
    JournalLine m_line;
    std::uint64_t m_number = 0;          // lines read
    std::uint64_t m_renames = 0;         // rename records not refused
    bool m_sawTop = false;
    bool m_sawStart = false;
    bool m_marked = false;               // a closed mark was read: no record may follow
    JournalLine::Kind m_previous = JournalLine::Kind::kVersion;
    std::vector<std::uint64_t> m_keeps;  // keep lines not yet closed by a `partly` line
    std::vector<std::uint64_t> m_kept;   // those of the last closed `partly` mark
    std::uint64_t m_closedEnd = 0;       // bytes up to the last line that is not an open mark
    std::uint64_t m_closedLines = 0;
};

bool ForwardScan::Line(std::string_view text, std::uint64_t end, std::string* why)
{
    using Kind = JournalLine::Kind;
    ++m_number;
    if (!ParseJournalLine(text, &m_line, why))
        return false;
    const Kind kind = m_line.kind;
    if ((m_number == 1) != (kind == Kind::kVersion)) {
        *why = m_number == 1 ? "it is not a journal" : "a second version line";
        return false;
    }
    const bool record = kind == Kind::kRename || kind == Kind::kRefused || kind == Kind::kAt;
    const bool header = kind == Kind::kTop || kind == Kind::kTopId || kind == Kind::kStart;
    if (record && m_marked) {
        *why = "a record follows an undo mark";
        return false;
    }
    if ((record || kind == Kind::kKeep || kind == Kind::kPartly || kind == Kind::kUndone) &&
        (!m_sawTop || !m_sawStart || (m_journal->version >= 2 && !m_journal->hasTopId))) {
        *why = "a record comes before the job's folder, its identity or its start time";
        return false;
    }
    if (header && (m_previous != Kind::kVersion && m_previous != Kind::kTop &&
                   m_previous != Kind::kTopId && m_previous != Kind::kStart)) {
        *why = "the job's folder or start time comes after a record";
        return false;
    }
    switch (kind) {
    case Kind::kVersion:
        m_journal->version = m_line.version;
        break;
    case Kind::kTop:
        if (m_sawTop) {
            *why = "a second folder";
            return false;
        }
        if (m_line.text.empty() || m_line.text[0] != '/') {
            *why = "the job's folder \"" + m_line.text +
                   "\" is not an absolute path, so it can't be told which folder it was";
            return false;
        }
        m_journal->topDir = m_line.text;
        m_sawTop = true;
        break;
    case Kind::kTopId:
        if (m_journal->hasTopId) {
            *why = "a second folder identity";
            return false;
        }
        m_journal->hasTopId = true;
        m_journal->topDevice = m_line.device;
        m_journal->topInode = m_line.inode;
        break;
    case Kind::kStart:
        if (m_sawStart) {
            *why = "a second start time";
            return false;
        }
        m_journal->start = m_line.time;
        m_sawStart = true;
        break;
    case Kind::kAt:
        if (m_scan)
            m_scan->atTimes.emplace_back(m_number, m_line.time.tv_sec);
        break;
    case Kind::kRename:
        if (!CheckRecordPaths(m_journal->topDir, m_line.oldPath, m_line.newPath, why))
            return false;
        ++m_renames;
        break;
    case Kind::kRefused:
        if (m_previous != Kind::kRename) {
            *why = "\"refused\" does not follow a rename record";
            return false;
        }
        --m_renames;
        break;
    case Kind::kKeep:
        if (m_line.number >= m_number) {
            *why = "the line number is not that of an earlier line";
            return false;
        }
        m_keeps.push_back(m_line.number);
        break;
    case Kind::kPartly:
        if (m_line.number != m_keeps.size()) {
            *why = "the mark does not close as many keep lines as it says";
            return false;
        }
        std::sort(m_keeps.begin(), m_keeps.end());
        m_kept.swap(m_keeps);
        m_keeps.clear();
        m_journal->state = JournalState::kPartlyUndone;
        m_marked = true;
        break;
    case Kind::kUndone:
        if (!m_keeps.empty()) {
            *why = "keep lines without their mark";
            return false;
        }
        m_journal->state = JournalState::kUndone;
        m_marked = true;
        break;
    }
    m_previous = kind;
    // Keep lines count only once the mark that closes them is whole.
    if (kind != Kind::kKeep) {
        m_closedEnd = end;
        m_closedLines = m_number;
    }
    return true;
}

bool ForwardScan::Run(int fd, std::string* reason)
{
    m_journal->state = JournalState::kOffered;
    std::string block(64 * 1024, '\0');
    std::string line;
    std::uint64_t offset = 0;   // file offset of block[0]
    bool padding = false;
    while (!padding) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Refuse(reason, m_journal->path + " cannot be read: " + std::strerror(errno));
        if (n == 0)
            break;
        std::string_view data(block.data(), static_cast<std::size_t>(n));
        // Everything from the first NUL byte on is room the writer made ahead: the end.
        if (const std::size_t nul = data.find('\0'); nul != std::string_view::npos) {
            data = data.substr(0, nul);
            padding = true;
        }
        std::size_t from = 0;
        while (from < data.size()) {
            const std::size_t newline = data.find('\n', from);
            const std::size_t stop = newline == std::string_view::npos ? data.size() : newline;
            if (line.size() + (stop - from) > kMaxJournalLine)
                return Fail(m_number + 1, "the line is too long", reason);
            line.append(data.substr(from, stop - from));
            if (newline == std::string_view::npos)
                break;
            std::string why;
            if (!Line(line, offset + newline + 1, &why))
                return Fail(m_number, why, reason);
            line.clear();
            from = newline + 1;
        }
        offset += static_cast<std::uint64_t>(n);
    }
    // What follows the last line end is a record cut short by a kill: not part of the journal.
    if (m_number == 0)
        return Refuse(reason, m_journal->path + " is not a journal: it is empty");
    if (!m_sawTop || !m_sawStart)
        return Refuse(reason, m_journal->path +
                                  " is not a whole journal: the job's folder or start time is missing");
    m_journal->records = m_journal->state == JournalState::kPartlyUndone ? m_kept.size()
                         : m_journal->state == JournalState::kUndone     ? 0
                                                                         : m_renames;
    if (m_scan) {
        m_scan->contentEnd = m_closedEnd;
        m_scan->lines = m_closedLines;
        m_scan->kept = std::move(m_kept);
    }
    return true;
}

bool HeldByAnother(int fd)
{
    return ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace

const char* JournalStateText(JournalState state)
{
    switch (state) {
    case JournalState::kOffered:
        return "offered";
    case JournalState::kPartlyUndone:
        return "partly undone";
    case JournalState::kUndone:
        return "undone";
    case JournalState::kRunning:
        return "running";
    case JournalState::kUnreadable:
        break;
    }
    return "unreadable";
}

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
    std::string why;
    FdHandle fd;
    if (!OpenChecked(path, O_RDONLY, &fd, &why)) {
        journal->error = why;
        return Refuse(reason, why);
    }
    // A running job may not have written its first lines yet: it is running all the same.
    const bool running = HeldByAnother(fd.get());
    ForwardScan scan(journal, nullptr);
    const bool read = scan.Run(fd.get(), &why);
    if (running) {
        journal->state = JournalState::kRunning;
        return true;
    }
    if (!read) {
        journal->state = JournalState::kUnreadable;
        journal->error = why;
        return Refuse(reason, why);
    }
    return true;
}

bool ScanJournalForUndo(const std::string& path, JournalScan* scan, std::string* reason,
                        bool* busy)
{
    *busy = false;
    *scan = JournalScan{};
    scan->journal.path = path;
    if (!OpenChecked(path, O_RDWR, &scan->fd, reason))
        return false;
    if (::flock(scan->fd.get(), LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        return Refuse(reason, path + (*busy ? " is held by a job that is still running"
                                            : " cannot be locked: " + std::string(std::strerror(errno))));
    }
    ForwardScan forward(&scan->journal, scan);
    if (!forward.Run(scan->fd.get(), reason)) {
        scan->journal.state = JournalState::kUnreadable;
        return false;
    }
    return true;
}

bool VisitRecordsNewestFirst(
    JournalScan& scan,
    const std::function<bool(const JournalEntry&, std::uint64_t, std::time_t)>& visit,
    std::string* reason)
{
    if (scan.journal.state == JournalState::kUndone)
        return true;
    const bool partly = scan.journal.state == JournalState::kPartlyUndone;
    BackwardLines lines(scan.fd.get(), scan.contentEnd, scan.lines);
    std::size_t at = scan.atTimes.size();   // the `at` lines before the line read last
    bool refused = false;
    JournalLine parsed;
    JournalEntry entry;
    std::string_view text;
    std::uint64_t number = 0;
    while (lines.Previous(&text, &number)) {
        while (at > 0 && scan.atTimes[at - 1].first > number)
            --at;
        // Only the kinds that matter going back are understood again; the forward pass has
        // checked every line.
        if (text.rfind("refused", 0) == 0) {
            refused = true;
            continue;
        }
        if (text.rfind("rename ", 0) != 0)
            continue;
        if (refused) {
            refused = false;
            continue;
        }
        if (partly && !std::binary_search(scan.kept.begin(), scan.kept.end(), number))
            continue;
        std::string why;
        if (!ParseJournalLine(text, &parsed, &why))
            return Refuse(reason, scan.journal.path + ", line " + std::to_string(number) + ": " + why);
        entry.oldPath.swap(parsed.oldPath);
        entry.newPath.swap(parsed.newPath);
        entry.device = parsed.device;
        entry.inode = parsed.inode;
        const std::time_t renameTime = at > 0 ? scan.atTimes[at - 1].second : scan.journal.start.tv_sec;
        if (!visit(entry, number, renameTime))
            return true;
    }
    if (lines.Error() != 0)
        return Refuse(reason, scan.journal.path + " cannot be read: " + std::strerror(lines.Error()));
    return true;
}

bool AppendUndoMarks(JournalScan* scan, const std::vector<std::uint64_t>& keep,
                     std::string* reason)
{
    const std::string now = JournalTimeText(std::time(nullptr));
    std::string marks;
    if (keep.empty()) {
        marks = "undone " + now + "\n";
    } else {
        for (const std::uint64_t line : keep)
            marks.append("keep ").append(std::to_string(line)).append("\n");
        marks.append("partly ").append(now).append(" ").append(std::to_string(keep.size())).append("\n");
    }
    const int fd = scan->fd.get();
    // Room made ahead by the writer, a record cut short and an unfinished mark go first, so that
    // the marks follow the last whole line.
    if (::ftruncate(fd, static_cast<off_t>(scan->contentEnd)) != 0 ||
        ::lseek(fd, static_cast<off_t>(scan->contentEnd), SEEK_SET) < 0)
        return Refuse(reason, std::strerror(errno));
    if (const int error = WriteAll(fd, marks.data(), marks.size()); error != 0) {
        // An unfinished mark is ignored by readers, but it is not left behind either.
        if (::ftruncate(fd, static_cast<off_t>(scan->contentEnd)) != 0) {
        }
        return Refuse(reason, std::strerror(error));
    }
    if (const int error = FlushToDisk(fd); error != 0)
        return Refuse(reason, std::strerror(error));
    return true;
}

bool ReadJournalEntries(const std::string& path, std::vector<JournalEntry>* entries,
                        std::string* reason)
{
    entries->clear();
    JournalScan scan;
    scan.journal.path = path;
    if (!OpenChecked(path, O_RDONLY, &scan.fd, reason))
        return false;
    ForwardScan forward(&scan.journal, &scan);
    if (!forward.Run(scan.fd.get(), reason))
        return false;
    const bool read = VisitRecordsNewestFirst(
        scan,
        [&](const JournalEntry& entry, std::uint64_t, std::time_t) {
            entries->push_back(entry);
            return true;
        },
        reason);
    std::reverse(entries->begin(), entries->end());
    return read;
}

bool JournalInUse(const std::string& path)
{
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return HeldByAnother(fd.get());
}

std::vector<Journal> ListJournals(const std::string& dir)
{
    std::vector<Journal> journals;
    for (const std::string& name : JournalNames(dir)) {
        Journal journal;
        ReadJournal(dir + "/" + name, &journal, nullptr);
        journals.push_back(std::move(journal));
    }
    return journals;
}

bool LastUndoableJournal(const std::string& dir, Journal* journal)
{
    const std::vector<std::string> names = JournalNames(dir);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        Journal candidate;
        ReadJournal(dir + "/" + *it, &candidate, nullptr);
        // An undone journal, and one of an ended job with nothing to take back, are passed over;
        // a running or unreadable one is the caller's to refuse.
        if (candidate.state == JournalState::kUndone ||
            ((candidate.state == JournalState::kOffered ||
              candidate.state == JournalState::kPartlyUndone) &&
             candidate.records == 0))
            continue;
        *journal = std::move(candidate);
        return true;
    }
    return false;
}

} // namespace pelrin
