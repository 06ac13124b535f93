// Undo: checks the journal whole, makes sure the job's folder is there and is the same folder,
// then takes the renames back newest first, reading the journal from its end, each only when the
// file is still where the job put it and its old name is free; then appends the mark.

#include "engine/undo/undo.h"

#include "engine/walk/facecalls.h"
#include "engine/walk/workercount.h"
#include "engine/journal/journal.h"
#include "engine/journal/journalformat.h"
#include "engine/results/resultsoutput.h"
#include "engine/job/statuscounts.h"
#include "engine/undo/undoworkers.h"
#include "engine/journal/volume.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace pelrin {

namespace {

bool g_hideBirthTimes = false;

// The bytes of lines of files left as they were that are held before they are handed over.
constexpr std::size_t kPendingLines = 64 * 1024;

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
        if (!next) {
            // O_NOFOLLOW with O_DIRECTORY meets a link as ENOTDIR: tell it apart.
            const int error = errno;
            struct stat st {};
            if ((error == ENOTDIR || error == ELOOP) &&
                ::fstatat(fd.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return ELOOP;
            return error;
        }
        fd = std::move(next);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    *out = std::move(fd);
    return 0;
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

bool IsFile(int dirfd, const std::string& name, const JournalEntry& entry)
{
    struct stat st {};
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == entry.device && st.st_ino == entry.inode;
}

// Where inode numbers do not last, a file is told by its size and modification time: true when
// name is a regular file that has the recorded ones.
bool HasStamp(int dirfd, const std::string& name, const FileStamp& stamp)
{
    struct stat st {};
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           StampOf(st.st_size, st.st_mtim) == stamp;
}

// The job's folder of a journal that names its volume, wherever the volume is mounted now: each
// mount of the volume joined with the folder's path under it, the first that opens and is still
// on that volume (not hidden by another mount), in *where. 0, or the errno value of the last
// failure (ENOENT when the volume is not mounted) with the folder it met in *where.
int OpenOnVolume(const Journal& journal, FdHandle* out, std::string* where)
{
    const std::vector<MountEntry> mounts = ReadMountInfo();
    const VolumePlace place{journal.volume, journal.underVolume};
    const DeviceLookup devices = Remembering(SystemDevices());
    int error = ENOENT;
    for (const std::string& path : PathsOf(mounts, place, devices)) {
        FdHandle fd;
        struct stat st {};
        error = OpenTop(path, &fd);
        if (error == 0 && ::fstat(fd.get(), &st) != 0)
            error = errno;
        if (error != 0) {
            if (error != ENOENT && error != ENOTDIR)
                *where = path;
            continue;
        }
        if (!IsPlace(mounts, st.st_dev, path, place, devices)) {
            error = ENOENT;
            continue;
        }
        *out = std::move(fd);
        *where = path;
        return 0;
    }
    return error;
}

FileAge Age(int dirfd, const std::string& name, const Journal& journal, std::time_t renameTime)
{
    struct statx sx {};
    if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return FileAge::kTheJobs;
    return AgeAgainstTheJob(sx, journal, renameTime);
}

} // namespace

FileAge AgeAgainstTheJob(const struct statx& sx, const Journal& journal, std::time_t renameTime)
{
    auto later = [](const statx_timestamp& t, const timespec& than) {
        return t.tv_sec > than.tv_sec || (t.tv_sec == than.tv_sec && t.tv_nsec > than.tv_nsec);
    };
    if ((sx.stx_mask & STATX_BTIME) != 0 && !g_hideBirthTimes) {
        // A version 1 start time has whole seconds only: its second counts as a whole.
        timespec start = journal.start;
        if (!JournalVersionStartIsExact(journal.version))
            start.tv_nsec = 999999999;
        return later(sx.stx_btime, start) ? FileAge::kBornLater : FileAge::kTheJobs;
    }
    return (sx.stx_mask & STATX_CTIME) != 0 && sx.stx_ctime.tv_sec > renameTime + 1
               ? FileAge::kChangedLater
               : FileAge::kTheJobs;
}

bool BornAfterTheJob(const struct statx& sx, const Journal& journal, std::time_t renameTime)
{
    return AgeAgainstTheJob(sx, journal, renameTime) != FileAge::kTheJobs;
}

void HideBirthTimes(bool hide)
{
    g_hideBirthTimes = hide;
}

bool JournalUndo::Prepare(const std::string& path, DamagedJournal damaged)
{
    if (Check(path, damaged))
        return true;
    // Refused: the journal is let go at once, so that it is not held while the user reads why.
    m_scan.fd.reset();
    m_top.reset();
    return false;
}

bool JournalUndo::Check(const std::string& path, DamagedJournal damaged)
{
    m_top.reset();
    m_refusal.clear();
    if (!ScanJournalForUndo(path, &m_scan, &m_refusal, &m_holder))
        return false;
    const Journal& journal = m_scan.journal;
    // A damaged journal is taken back as far as it can be read only when the user named it.
    if (journal.damaged && damaged == DamagedJournal::kRefuse)
        return false;
    m_refusal.clear();
    if (journal.mark == JournalMark::kUndone) {
        m_refusal = journal.path + ": this job has already been undone";
        return false;
    }
    m_topNow = journal.topDir;
    if (journal.hasVolume)
        return CheckVolume(journal);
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

bool JournalUndo::DriveUnknown() const
{
    return m_scan.journal.hasVolume && !VolumeIsKnown(m_scan.journal.volume);
}

bool JournalUndo::CheckVolume(const Journal& journal)
{
    // A drive plugged in again may be mounted elsewhere, and its inode numbers are new: the
    // folder is found by its volume. A folder of that name on another volume is not the job's.
    const int error = OpenOnVolume(journal, &m_top, &m_topNow);
    if (error == 0)
        return true;
    FdHandle other;
    const int here = OpenTop(journal.topDir, &other);
    if (here == 0)
        m_refusal = journal.topDir + " is not the folder of this job";
    else if (error == ENOENT || error == ENOTDIR)
        m_refusal = journal.topDir + " is not there";
    else
        m_refusal = m_topNow + " cannot be opened: " + std::strerror(error);
    return false;
}

namespace {

// A record of a journal that names its volume: the file is told by its size and time.
RecordOutcome DecideByStamp(int dirFd, const std::string& newName, const std::string& oldName,
                            const JournalEntry& entry, int* error)
{
    struct stat st {};
    if (::fstatat(dirFd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        if (*error == ENOENT)
            return HasStamp(dirFd, oldName, entry.stamp) ? RecordOutcome::kPassOver : RecordOutcome::kGone;
        return RecordOutcome::kUnreadable;
    }
    if (S_ISDIR(st.st_mode))
        return RecordOutcome::kIsFolder;
    if (!S_ISREG(st.st_mode))
        return RecordOutcome::kAnotherFile;
    if (StampOf(st.st_size, st.st_mtim) == entry.stamp)
        return RecordOutcome::kRenameBack;
    // Never renamed (its new name was taken): the file is still under its old name.
    if (HasStamp(dirFd, oldName, entry.stamp))
        return RecordOutcome::kPassOver;
    // Edited or touched since, or another file: the user decides.
    return RecordOutcome::kChanged;
}

} // namespace

RecordOutcome DecideRecord(int dirFd, const std::string& newName, const std::string& oldName,
                           const JournalEntry& entry, const Journal& journal,
                           std::time_t renameTime, int* error)
{
    if (entry.hasStamp)
        return DecideByStamp(dirFd, newName, oldName, entry, error);
    struct stat st {};
    if (::fstatat(dirFd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        // Never renamed (the job was killed between its record and its rename), or already
        // back under its old name.
        if (*error == ENOENT)
            return IsFile(dirFd, oldName, entry) ? RecordOutcome::kPassOver : RecordOutcome::kGone;
        return RecordOutcome::kUnreadable;
    }
    if (st.st_dev != entry.device || st.st_ino != entry.inode) {
        // Never renamed: the rename was refused because the new name was taken.
        return IsFile(dirFd, oldName, entry) ? RecordOutcome::kPassOver : RecordOutcome::kAnotherFile;
    }
    if (S_ISDIR(st.st_mode))
        return RecordOutcome::kIsFolder;
    switch (Age(dirFd, newName, journal, renameTime)) {
    case FileAge::kBornLater:
        return RecordOutcome::kBornLater;
    case FileAge::kChangedLater:
        return RecordOutcome::kChanged;
    case FileAge::kTheJobs:
        break;
    }
    return RecordOutcome::kRenameBack;
}

// One pass of the undo over the records, newest first: the folder of the record in hand kept
// open, the lines and counts written, the records not taken back kept for the mark.
class JournalUndo::Pass {
public:
    Pass(JournalUndo& undo, ResultsOutput* out, JobState& state, const JobStop* stop)
        : m_undo(undo), m_out(out), m_state(state), m_stop(stop), m_counts(state, kUndoLabels)
    {
    }

    // One record; false ends the pass (results that can't be written, or a stop).
    bool Record(const JournalEntry& entry, std::uint64_t line, std::time_t renameTime);
    // The files changed after the job, once the user has been asked about them (yes: renamed
    // back when they are still there as they were met). False when the results can't be written.
    bool TakeBackChanged(const ChangedQuestion& ask);
    // Sums up the pass of a folder worker into this one: its counts, the records it kept and
    // the files changed after the job.
    void Absorb(Pass& worker);
    // Puts the kept records and the changed files newest first, as one pass meets them.
    void InJournalOrder();
    UndoResult& Result() { return m_result; }
    const LineSet& Keep() const { return m_keep; }
    StatusCounts& Counts() { return m_counts; }

private:
    RecordOutcome Decide(const JournalEntry& entry, std::time_t renameTime, int* error);
    bool RenameBack(const JournalEntry& entry, std::string* reason);
    // Keeps the record for the next undo, with its line; false with the result's stopReason when
    // the lines can't be written.
    bool NotRenamedBack(const JournalEntry& entry, std::uint64_t line, const std::string& reason);

    JournalUndo& m_undo;
    ResultsOutput* m_out;
    JobState& m_state;
    const JobStop* m_stop;
    StatusCounts m_counts;
    UndoResult m_result;
    LineSet m_keep;                      // the lines of the records not taken back
    struct Changed {
        JournalEntry entry;
        std::uint64_t line;
    };
    std::vector<Changed> m_changed;      // the files changed after the job, newest first
    std::string m_oldName, m_newName;
    // The folders of the last records, kept open: a job of several folder workers wrote the
    // records of a few folders side by side.
    struct OpenFolder {
        std::string dir;
        FdHandle fd;
    };
    std::array<OpenFolder, 8> m_folders;
    std::size_t m_nextFolder = 0;        // the place to open the next folder in
    int m_dirFd = -1;                    // the folder of the record in hand
    int m_dirError = 0;
    std::size_t m_uncommitted = 0;       // bytes of lines added since the last Commit, about
    bool m_stopping = false;
};

RecordOutcome JournalUndo::Pass::Decide(const JournalEntry& entry, std::time_t renameTime, int* error)
{
    std::string_view dir, oldDir;
    Split(entry.newPath, &dir, &m_newName);
    Split(entry.oldPath, &oldDir, &m_oldName);
    const auto open = std::find_if(m_folders.begin(), m_folders.end(), [&](const OpenFolder& f) {
        return f.fd && f.dir == dir;
    });
    if (open != m_folders.end()) {
        m_dirFd = open->fd.get();
        m_dirError = 0;
    } else {
        // A folder that could not be opened is tried again for its next record.
        OpenFolder& slot = m_folders[m_nextFolder];
        m_nextFolder = (m_nextFolder + 1) % m_folders.size();
        slot.fd.reset();
        slot.dir.assign(dir);
        m_dirError = OpenBelow(m_undo.m_top.get(), Below(m_undo.m_topNow, dir), &slot.fd);
        m_dirFd = slot.fd.get();
    }
    *error = m_dirError;
    if (m_dirError == ENOENT || m_dirError == ENOTDIR)
        return RecordOutcome::kGone;
    if (m_dirError == ELOOP)
        return RecordOutcome::kFolderIsLink;
    if (m_dirError != 0)
        return RecordOutcome::kUnreadable;
    return DecideRecord(m_dirFd, m_newName, m_oldName, entry, m_undo.m_scan.journal,
                        renameTime, error);
}

// The reason a record was not taken back, as its line gives it.
std::string ReasonFor(RecordOutcome outcome, int error)
{
    switch (outcome) {
    case RecordOutcome::kGone:
        return "it is no longer there";
    case RecordOutcome::kFolderIsLink:
        return "its folder is a symbolic link now";
    case RecordOutcome::kAnotherFile:
        return "another file has that name now";
    case RecordOutcome::kBornLater:
        return "it is another file now";
    case RecordOutcome::kChanged:
        return "it was changed after the job (edited or touched), and you did not say it is the "
               "job's file";
    case RecordOutcome::kIsFolder:
        return "it is a folder, which the job never renames";
    default:
        return std::strerror(error);
    }
}

bool JournalUndo::Pass::Record(const JournalEntry& entry, std::uint64_t line, std::time_t renameTime)
{
    // A stop keeps every record not yet looked at for the next undo.
    if (m_stopping || (m_stop && m_stop->Requested())) {
        m_stopping = true;
        m_result.stopped = true;
        ++m_result.notLookedAt;
        m_keep.Add(line);
        return true;
    }
    ++m_state.nexamined;
    int error = 0;
    const RecordOutcome outcome = Decide(entry, renameTime, &error);
    if (outcome == RecordOutcome::kPassOver) {
        ++m_result.passedOver;
        return true;
    }
    // Asked about once, after the pass.
    if (outcome == RecordOutcome::kChanged) {
        m_changed.push_back(Changed{entry, line});
        return true;
    }
    std::string reason;
    if (outcome == RecordOutcome::kRenameBack) {
        if (RenameBack(entry, &reason))
            return true;
        if (!m_result.stopReason.empty())
            return false;
    } else {
        reason = ReasonFor(outcome, error);
    }
    return NotRenamedBack(entry, line, reason);
}

// Gives the file its old name back with its line; false with *reason when the rename was
// refused, or with the result's stopReason when the line can't be written.
bool JournalUndo::Pass::RenameBack(const JournalEntry& entry, std::string* reason)
{
    // Room for the line first, so that no file is renamed back without its line.
    if (m_out && !m_out->Reserve(entry.oldPath.size() + entry.newPath.size() + 16)) {
        m_result.stopReason = m_out->Error();
        return false;
    }
    const int error = RenameNoReplaceAt(m_dirFd, m_newName.c_str(), m_oldName.c_str());
    if (error != 0) {
        *reason = error == EEXIST ? "the old name is taken" : std::strerror(error);
        return false;
    }
    ++m_result.renamedBack;
    ++m_state.nrenamed;
    if (m_out) {
        m_out->AddLine(LineKind::kRenamed, entry.newPath, entry.oldPath, {});
        if (!m_out->Commit()) {
            m_result.stopReason = m_out->Error();
            return false;
        }
    }
    m_counts.Show(false);
    return true;
}

bool JournalUndo::Pass::TakeBackChanged(const ChangedQuestion& ask)
{
    if (m_stopping) {
        for (const Changed& changed : m_changed)
            m_keep.Add(changed.line);
        return true;
    }
    if (m_changed.empty())
        return true;
    std::vector<std::string> names;
    for (const Changed& changed : m_changed)
        names.push_back(changed.entry.newPath);
    const bool yes = ask && ask(names);
    for (const Changed& changed : m_changed) {
        int error = 0;
        // Looked at again: it may have gone while the user was asked.
        RecordOutcome outcome = Decide(changed.entry, 0, &error);
        std::string reason;
        if (outcome == RecordOutcome::kChanged || outcome == RecordOutcome::kRenameBack) {
            if (yes && RenameBack(changed.entry, &reason))
                continue;
            if (!m_result.stopReason.empty())
                return false;
            if (!yes)
                reason = ReasonFor(RecordOutcome::kChanged, 0);
        } else if (outcome == RecordOutcome::kPassOver) {
            ++m_result.passedOver;
            continue;
        } else {
            reason = ReasonFor(outcome, error);
        }
        if (!NotRenamedBack(changed.entry, changed.line, reason))
            return false;
    }
    return true;
}

bool JournalUndo::Pass::NotRenamedBack(const JournalEntry& entry, std::uint64_t line,
                                       const std::string& reason)
{
    m_keep.Add(line);
    ++m_result.notRenamedBack;
    m_counts.Show(false);
    if (!m_out)
        return true;
    m_out->AddLine(LineKind::kNotRenamedBack, entry.newPath, entry.oldPath, reason);
    // These lines are handed over in blocks, so that a million of them are never held at once.
    // (An output may hold its lines elsewhere than in Pending(): their size is counted here.)
    m_uncommitted += entry.newPath.size() + entry.oldPath.size() + reason.size();
    if (m_uncommitted < kPendingLines)
        return true;
    m_uncommitted = 0;
    if (m_out->Commit())
        return true;
    m_result.stopReason = m_out->Error();
    return false;
}

void JournalUndo::Pass::Absorb(Pass& worker)
{
    m_state.nexamined += worker.m_state.nexamined;
    m_state.nrenamed += worker.m_state.nrenamed;
    m_result.renamedBack += worker.m_result.renamedBack;
    m_result.notRenamedBack += worker.m_result.notRenamedBack;
    m_result.notLookedAt += worker.m_result.notLookedAt;
    m_result.passedOver += worker.m_result.passedOver;
    m_result.stopped = m_result.stopped || worker.m_result.stopped;
    if (m_result.stopReason.empty())
        m_result.stopReason = worker.m_result.stopReason;
    m_stopping = m_stopping || worker.m_stopping;
    m_keep.AddAll(worker.m_keep);
    m_changed.insert(m_changed.end(), std::make_move_iterator(worker.m_changed.begin()),
                     std::make_move_iterator(worker.m_changed.end()));
}

void JournalUndo::Pass::InJournalOrder()
{
    // A record's line number grows with its age in the journal: newest first is the highest (the
    // kept lines are in that order already).
    std::sort(m_changed.begin(), m_changed.end(),
              [](const Changed& a, const Changed& b) { return a.line > b.line; });
}

int JournalUndo::Workers() const
{
    if (m_workers > 0)
        return m_workers;
    // PELRIN_FOLDER_WORKERS sets it for the undo as for the job.
    if (const int chosen = ChosenFolderWorkers(); chosen > 0)
        return chosen;
    struct statfs fs {};
    if (::fstatfs(m_top.get(), &fs) != 0)
        return 1;
    return FolderWorkersOn(static_cast<unsigned long>(fs.f_type));
}

bool JournalUndo::ReadForWorkers(Pass& reader, const JobStop* stop,
                                 const std::function<bool(UndoRecord&&)>& push, std::string* readError)
{
    JournalEntry moved;
    return VisitRecordsNewestFirst(
        m_scan,
        [&](const JournalEntry& entry, std::uint64_t line, std::time_t renameTime) {
            // After a stop the reader's own pass keeps each record without looking at it.
            if (stop && stop->Requested())
                return reader.Record(entry, line, renameTime);
            return push(UndoRecord{Here(entry, &moved), line, renameTime});
        },
        readError);
}

bool JournalUndo::TakeBackInFolders(Pass& pass, int count, ResultsOutput* out, JobState& state,
                                    const JobStop* stop, std::string* readError)
{
    // Each worker has a pass of its own: its folder kept open, its counts in its own state (no
    // status lines: the undo's thread shows the sums), its lines handed over.
    struct Worker {
        JobState state;
        WorkerCounts counts;
        std::unique_ptr<HandedOutput> out;
        std::unique_ptr<Pass> pass;
    };
    FaceCalls calls(m_waiter);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        if (out)
            worker->out = std::make_unique<HandedOutput>(calls, *out);
        worker->pass = std::make_unique<Pass>(*this, worker->out.get(), worker->state, stop);
        workers.push_back(std::move(worker));
    }
    JobState readerState;
    Pass reader(*this, nullptr, readerState, stop);
    const int examinedBefore = state.nexamined;
    const int renamedBefore = state.nrenamed;

    UndoWorkersRun run;
    run.workers = count;
    run.read = [&](const std::function<bool(UndoRecord&&)>& push) {
        return ReadForWorkers(reader, stop, push, readError);
    };
    run.take = [&](int i, const UndoRecord& record) {
        Worker& worker = *workers[static_cast<std::size_t>(i)];
        const bool goOn = worker.pass->Record(record.entry, record.line, record.renameTime);
        if (worker.out)
            worker.out->HandOverLines();
        worker.counts.examined.store(worker.state.nexamined, std::memory_order_relaxed);
        worker.counts.renamed.store(worker.state.nrenamed, std::memory_order_relaxed);
        return goOn;
    };
    run.tick = [&] {
        state.nexamined = examinedBefore;
        state.nrenamed = renamedBefore;
        for (const auto& worker : workers) {
            state.nexamined += worker->counts.examined.load(std::memory_order_relaxed);
            state.nrenamed += worker->counts.renamed.load(std::memory_order_relaxed);
        }
        pass.Counts().Show(false);
    };
    const bool read = RunUndoWorkers(run, calls);

    state.nexamined = examinedBefore;
    state.nrenamed = renamedBefore;
    for (const auto& worker : workers)
        pass.Absorb(*worker->pass);
    pass.Absorb(reader);
    pass.InJournalOrder();
    return read;
}

const JournalEntry& JournalUndo::Here(const JournalEntry& entry, JournalEntry* moved) const
{
    const std::string& top = m_scan.journal.topDir;
    if (m_topNow == top)
        return entry;
    // The record's paths are top or below it (the reader has checked): the part after top is
    // kept.
    const std::size_t keep = top == "/" ? 0 : top.size();
    const std::string base = m_topNow == "/" ? std::string() : m_topNow;
    *moved = entry;
    moved->oldPath = base + entry.oldPath.substr(keep);
    moved->newPath = base + entry.newPath.substr(keep);
    return *moved;
}

UndoResult JournalUndo::Run(ResultsOutput* out, JobState& state, const JobStop* stop)
{
    if (!m_top) {
        UndoResult result;
        result.refusal = m_refusal.empty() ? "the undo was not prepared" : m_refusal;
        return result;
    }
    if (DriveUnknown() && !m_sameDrive) {
        UndoResult result;
        result.refusal = m_topNow + " is on a drive that cannot be told from another with the same "
                                    "folders, and it was not said to be the drive of the job";
        return result;
    }
    Pass pass(*this, out, state, stop);
    JournalEntry moved;
    std::string readError;
    // In the window (a waiter) even one worker takes the records back on a thread of its own, so
    // that the window's thread only shows the counts and waits in its events.
    const int workers = Workers();
    const bool read =
        workers > 1 || m_waiter
            ? TakeBackInFolders(pass, workers, out, state, stop, &readError)
            : VisitRecordsNewestFirst(
                  m_scan,
                  [&](const JournalEntry& entry, std::uint64_t line, std::time_t renameTime) {
                      return pass.Record(Here(entry, &moved), line, renameTime);
                  },
                  &readError);
    if (read)
        pass.TakeBackChanged(m_askChanged);
    pass.Counts().Show(true);
    UndoResult& result = pass.Result();
    if (out && !out->Flush() && result.stopReason.empty())
        result.stopReason = out->Error();
    if (!read && result.stopReason.empty())
        result.stopReason = readError;
    // A stopped undo leaves the journal as it was: what was renamed back is passed over next time.
    if (!result.stopReason.empty())
        return result;
    // Renames without a record (lost to a cut, or missing at the journal's end) were not taken
    // back: the job stays partly undone, so that it never reads as wholly undone. Once nothing is
    // left to take back, the undo (whose question then asks to mark the job) marks it undone.
    const Journal& journal = m_scan.journal;
    const bool unrecorded = journal.lost + journal.missing > 0 && journal.records > 0;
    result.partly = !pass.Keep().Empty() || unrecorded;
    // Every file already had its old name: the job's renames never happened, or were taken back
    // before, or these are copies on another drive with the same folders. Which, nothing here
    // tells, so the job is not closed for good: no mark, and it stays offered.
    if (!result.partly && !result.stopped && result.renamedBack == 0 && result.passedOver > 0) {
        result.nothingTakenBack = true;
        m_top.reset();
        return result;
    }
    // The marks cut what follows the readable part: a damaged journal is kept whole beside it.
    if (m_scan.journal.damaged && !SaveDamagedJournal(m_scan, &result.markError))
        return result;
    if (!AppendUndoMarks(&m_scan, pass.Keep(), unrecorded, &result.markError) &&
        result.markError.empty())
        result.markError = "unknown error";
    m_top.reset();
    return result;
}

bool JournalUndo::MarkUndone(std::string* reason)
{
    // The journal is still open and locked from Prepare; an empty keep set marks it undone.
    if (!m_scan.fd) {
        *reason = "the undo was not prepared";
        return false;
    }
    if (AppendUndoMarks(&m_scan, LineSet{}, false, reason))
        return true;
    if (reason->empty())
        *reason = "unknown error";
    return false;
}

} // namespace pelrin
