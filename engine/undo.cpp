// Undo: checks the journal whole, makes sure the job's folder is there and is the same folder,
// then takes the renames back newest first, reading the journal from its end, each only when the
// file is still where the job put it and its old name is free; then appends the mark.

#include "engine/undo.h"

#include "engine/resultsoutput.h"
#include "engine/statuscounts.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pelrin {

namespace {

// Opens the job's folder by walking its components one openat at a time, so that a path longer
// than the system's limit is opened as well. Links are followed here as the job followed them
// (the top folder may be reached through one). Returns 0 or the errno value of the failure.
int OpenTop(const std::string& dir, FdHandle* out)
{
    FdHandle fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    std::size_t start = 1;
    while (start < dir.size()) {
        std::size_t end = dir.find('/', start);
        if (end == std::string::npos)
            end = dir.size();
        if (end > start) {
            const std::string component = dir.substr(start, end - start);
            FdHandle next(::openat(fd.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!next)
                return errno;
            fd = std::move(next);
        }
        start = end + 1;
    }
    *out = std::move(fd);
    return 0;
}

// Opens a folder below the top one, given by its plain names: the job entered real folders only,
// so no link is followed here. Returns 0 or the errno value of the failure.
int OpenBelow(int topFd, std::string_view relative, FdHandle* out)
{
    FdHandle fd(::openat(topFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string component(relative.substr(0, slash));
        FdHandle next(::openat(fd.get(), component.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return errno;
        fd = std::move(next);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    *out = std::move(fd);
    return 0;
}

bool IsFile(int dirfd, const std::string& name, const JournalEntry& entry)
{
    struct stat st {};
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == entry.device && st.st_ino == entry.inode;
}

bool BornLater(int dirfd, const std::string& name, const Journal& journal, std::time_t renameTime)
{
    struct statx sx {};
    if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return false;
    return BornAfterTheJob(sx, journal, renameTime);
}

// A path's folder (up to its last '/') and its final name.
void Split(const std::string& path, std::string_view* dir, std::string* name)
{
    const std::size_t slash = path.rfind('/');
    *dir = std::string_view(path).substr(0, slash);
    name->assign(path, slash + 1, std::string::npos);
}

// The folder of a record below the top folder: what follows top and its '/'. The journal's check
// has made sure the folder is top or below it through plain names.
std::string_view Below(std::string_view top, std::string_view dir)
{
    while (top.size() > 1 && top.back() == '/')
        top.remove_suffix(1);
    if (top == "/")
        top = "";
    dir.remove_prefix(top.size());
    if (!dir.empty() && dir[0] == '/')
        dir.remove_prefix(1);
    return dir;
}

} // namespace

bool BornAfterTheJob(const struct statx& sx, const Journal& journal, std::time_t renameTime)
{
    auto later = [](const statx_timestamp& t, const timespec& than) {
        return t.tv_sec > than.tv_sec || (t.tv_sec == than.tv_sec && t.tv_nsec > than.tv_nsec);
    };
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        // A version 1 start time has whole seconds only: its second counts as a whole.
        timespec start = journal.start;
        if (journal.version < 2)
            start.tv_nsec = 999999999;
        return later(sx.stx_btime, start);
    }
    return (sx.stx_mask & STATX_CTIME) != 0 && sx.stx_ctime.tv_sec > renameTime + 1;
}

bool JournalUndo::Prepare(const std::string& path)
{
    m_top.reset();
    m_refusal.clear();
    if (!ScanJournalForUndo(path, &m_scan, &m_refusal, &m_busy))
        return false;
    const Journal& journal = m_scan.journal;
    if (journal.state == JournalState::kUndone) {
        m_refusal = journal.path + ": this job has already been undone";
        return false;
    }
    // The job's folder must be there, and be the folder the job renamed in: a drive not mounted
    // or a folder renamed since touches nothing and keeps the journal offered.
    if (const int error = OpenTop(journal.topDir, &m_top); error != 0) {
        m_refusal = error == ENOENT || error == ENOTDIR
                        ? journal.topDir + " is not there"
                        : journal.topDir + " cannot be opened: " + std::strerror(error);
        return false;
    }
    struct stat st {};
    if (::fstat(m_top.get(), &st) != 0) {
        m_refusal = journal.topDir + " cannot be opened: " + std::strerror(errno);
        m_top.reset();
        return false;
    }
    if (journal.hasTopId && (st.st_dev != journal.topDevice || st.st_ino != journal.topInode)) {
        m_refusal = journal.topDir + " is not the folder of this job";
        m_top.reset();
        return false;
    }
    return true;
}

UndoResult UndoJournal(const Journal& last, ResultsOutput* out, JobState& state)
{
    JournalUndo undo;
    if (!undo.Prepare(last.path)) {
        UndoResult result;
        result.refusal = undo.Refusal();
        result.busy = undo.Busy();
        return result;
    }
    return undo.Run(out, state);
}

UndoResult JournalUndo::Run(ResultsOutput* out, JobState& state, const std::atomic<bool>* stop)
{
    UndoResult result;
    if (!m_top) {
        result.refusal = m_refusal.empty() ? "the undo was not prepared" : m_refusal;
        return result;
    }
    JournalScan& scan = m_scan;
    const Journal& journal = scan.journal;
    FdHandle& topFd = m_top;
    StatusCounts counts(state, kUndoLabels);
    std::vector<std::uint64_t> keep;   // the records not taken back, newest first
    std::string oldName, newName, cachedDir;
    std::string_view dir, oldDir;
    FdHandle dirFd;
    int dirError = 0;

    auto undoOne = [&](const JournalEntry& entry, std::uint64_t line, std::time_t renameTime) {
        if (result.stopped || (stop && stop->load(std::memory_order_relaxed))) {
            result.stopped = true;
            ++result.notLookedAt;
            keep.push_back(line);
            return true;
        }
        ++state.nexamined;
        std::string reason;
        Split(entry.newPath, &dir, &newName);
        Split(entry.oldPath, &oldDir, &oldName);
        if (!dirFd || dir != cachedDir) {
            dirFd.reset();
            cachedDir.assign(dir);
            dirError = OpenBelow(topFd.get(), Below(journal.topDir, dir), &dirFd);
        }
        if (dirError != 0) {
            reason = dirError == ENOENT || dirError == ENOTDIR ? "it is no longer there"
                     : dirError == ELOOP ? "its folder is a symbolic link now"
                                         : std::strerror(dirError);
        } else {
            const int fd = dirFd.get();
            struct stat st {};
            if (::fstatat(fd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                // Never renamed (the job was killed between its record and its rename), or
                // already back under its old name.
                if (error == ENOENT && IsFile(fd, oldName, entry))
                    return true;
                reason = error == ENOENT ? "it is no longer there" : std::strerror(error);
            } else if (st.st_dev != entry.device || st.st_ino != entry.inode) {
                // Never renamed: the rename was refused because the new name was taken.
                if (IsFile(fd, oldName, entry))
                    return true;
                reason = "another file has that name now";
            } else if (S_ISDIR(st.st_mode)) {
                reason = "it is a folder, which the job never renames";
            } else if (BornLater(fd, newName, journal, renameTime)) {
                reason = "it is another file now";
            } else {
                // Room for the line first, so that no file is renamed back without its line.
                if (out && !out->Reserve(entry.oldPath.size() + entry.newPath.size() + 16)) {
                    result.stopReason = out->Error();
                    return false;
                }
                const int error = RenameNoReplaceAt(fd, newName.c_str(), oldName.c_str());
                if (error == 0) {
                    ++result.renamedBack;
                    ++state.nrenamed;
                    if (out) {
                        out->AddLine(LineKind::kRenamed, entry.newPath, entry.oldPath, {});
                        if (!out->Commit()) {
                            result.stopReason = out->Error();
                            return false;
                        }
                    }
                    counts.Show(false);
                    return true;
                }
                reason = error == EEXIST ? "the old name is taken" : std::strerror(error);
            }
        }

        keep.push_back(line);
        ++result.notRenamedBack;
        if (out)
            out->AddLine(LineKind::kNotRenamedBack, entry.newPath, entry.oldPath, reason);
        counts.Show(false);
        return true;
    };

    std::string readError;
    const bool read = VisitRecordsNewestFirst(scan, undoOne, &readError);
    counts.Show(true);
    if (out && !out->Flush() && result.stopReason.empty())
        result.stopReason = out->Error();
    if (!read && result.stopReason.empty())
        result.stopReason = readError;
    // A stopped undo leaves the journal as it was: what was renamed back is passed over next time.
    if (!result.stopReason.empty())
        return result;
    result.partly = !keep.empty();
    if (!AppendUndoMarks(&scan, keep, &result.markError) && result.markError.empty())
        result.markError = "unknown error";
    m_top.reset();
    return result;
}

} // namespace pelrin
