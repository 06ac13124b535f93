#pragma once

// Takes back the renames of one journal, newest first. Nothing is touched unless the journal is
// trusted (checked whole first) and the job's folder is there and is the same folder. A file is
// renamed back only when the entry at its new name is still the very file the job renamed (same
// device and inode, and not born after the job started) and the old name is free; the rename
// never replaces anything. Lines go to a ResultsOutput as a job's do:
//   'NEW' is now 'OLD'
//   'NEW' was not renamed back to 'OLD': REASON
// A rename that was recorded but never made (the job was killed just before it, or it was
// refused) is passed over silently. The journal is marked undone only when every rename was
// taken back or passed over, and at least one was taken back; otherwise it is marked partly undone
// and keeps offering the renames that were not taken back. An undo that took nothing back because
// every file already had its old name leaves the journal unmarked: the files may be copies on
// another drive with the same folders, and the job stays offered.

#include "engine/journal/journalreader.h"
#include "engine/job/jobstate.h"
#include "engine/stop/jobstop.h"

#include <sys/stat.h>

#include <functional>
#include <vector>
#include <ctime>
#include <string>

namespace pelrin {

class EventWaiter;

class ResultsOutput;
struct UndoRecord;

struct UndoResult {
    int renamedBack = 0;      // files that have their old names back
    int notRenamedBack = 0;   // files that could not be renamed back (each has its line)
    std::string refusal;      // non-empty when nothing was touched: the journal can't be read or
                              // trusted, or its folder is not there or not the job's folder
    bool busy = false;        // the refusal is that a job (or another undo) holds the journal
    JournalHolder holder = JournalHolder::kNone;  // who holds it, when busy
    std::string stopReason;   // non-empty when the results output failed and the undo stopped
    std::string markError;    // non-empty when the journal could not be marked
    bool partly = false;      // marked partly undone: the files not renamed back are offered again
    bool stopped = false;     // the user stopped the undo; the journal is left partly undone
    int notLookedAt = 0;      // renames that a stopped undo left as they are
    int passedOver = 0;       // records whose rename never happened (or was taken back before)
    bool nothingTakenBack = false;  // every record looked at was passed over, none taken back:
                                    // the journal is not marked and the job stays offered
    bool markedOnRequest = false;   // nothing was taken back, and the user had the job marked
                                    // undone (JournalUndo::MarkUndone)
};

// What the undo does with one record, decided by DecideRecord from what is on the disk now.
enum class RecordOutcome {
    kRenameBack,     // NEW is the very file the job renamed: give it its old name back
    kPassOver,       // the rename never happened, or was already taken back: nothing to do
    kGone,           // NEW (or its folder) is no longer there
    kFolderIsLink,   // NEW's folder is a symbolic link now
    kAnotherFile,    // NEW holds another file
    kBornLater,      // NEW holds a file with the recorded identity that came into being later
    kChanged,        // NEW has the recorded identity but was changed after the rename, on a file
                     // system without birth times: the user decides whether it is the job's
    kIsFolder,       // NEW is a folder, which a job never renames
    kUnreadable,     // NEW or its folder can't be looked at (the errno value says why)
};

// The question about files changed after the job: their names as the job left them (NEW); true
// gives them their old names back too.
using ChangedQuestion = std::function<bool(const std::vector<std::string>& newNames)>;

// Whether an undo goes on with a journal damaged after whole records, taking back those before
// the damage.
enum class DamagedJournal { kRefuse, kTakeBackWhatIsRead };

// One undo in two steps, so that a caller makes its results file only once the undo may go on.
class JournalUndo {
public:
    // Opens, locks and checks the journal at path, and opens the job's folder. False when nothing
    // may be touched; Refusal() says why (and Busy() whether a job holds the journal).
    bool Prepare(const std::string& path, DamagedJournal damaged = DamagedJournal::kRefuse);
    const std::string& Refusal() const { return m_refusal; }
    bool Busy() const { return m_holder != JournalHolder::kNone; }
    JournalHolder Holder() const { return m_holder; }
    // The journal as read by Prepare.
    const Journal& Read() const { return m_scan.journal; }
    // The job's folder where Prepare found it: the journal's `top`, or where the drive of a
    // journal that names its volume is mounted now.
    const std::string& Where() const { return m_topNow; }
    // True when the journal names a volume that nothing tells from another with the same folders
    // (a FUSE drive without a device, a device without a UUID; VolumeIsKnown): Run takes nothing
    // back until SameDrive(true) says that the drive found is the job's.
    bool DriveUnknown() const;
    void SameDrive(bool confirmed) { m_sameDrive = confirmed; }

    // Takes the renames back, writing lines to out (may be null) and showing the counts on
    // state.SBox in the undo's own words ("Files examined = N": renames looked at,
    // state.nexamined; "Files renamed back = M": state.nrenamed); then marks the journal and
    // flushes it to the disk. Only after Prepare succeeded.
    // A set stop flag ends the undo after the record in hand; the journal is then marked
    // partly undone with every record not taken back.
    // On a drive where every call waits for a round trip (the job's rule, FolderWorkersOn) the
    // records are taken back by several folder workers (engine/undo/undoworkers.h); lines, counts,
    // the question and the marks stay on the calling thread, and come out as with one.
    UndoResult Run(ResultsOutput* out, JobState& state, const JobStop* stop = nullptr);
    // The number of folder workers for Run; 0 (the default): by the drive of the job's folder.
    // Tests force several on a local drive.
    void UseWorkers(int count) { m_workers = count; }
    // The calling thread waits in waiter's events (a window's loop) while workers take the records
    // back, even where one worker does it all (a local disk); null: with one worker the calling
    // thread takes them back itself, and with several it waits on its own.
    void WaitIn(EventWaiter* waiter) { m_waiter = waiter; }
    // After a Run that took nothing back (UndoResult::nothingTakenBack), marks the job undone when
    // the user says it is done with: the next undo then offers the job before it. False with the
    // reason when the mark could not be written.
    bool MarkUndone(std::string* reason);
    // Asked once after the pass when files were changed after the job; without it they are
    // not renamed back and stay offered.
    void AskAboutChanged(ChangedQuestion question) { m_askChanged = std::move(question); }

private:
    class Pass;

    bool Check(const std::string& path, DamagedJournal damaged);
    // Opens the job's folder of a journal that names its volume, setting m_topNow; false with
    // m_refusal.
    bool CheckVolume(const Journal& journal);

    // A journal entry with its paths under the folder where the job's folder is now (a drive
    // mounted elsewhere since); entry itself when it has not moved.
    const JournalEntry& Here(const JournalEntry& entry, JournalEntry* moved) const;

    // The folder workers Run uses.
    int Workers() const;
    // The pass over the records in count folder workers, summed up into pass; returns what the
    // reading of the journal returned (false with *readError).
    bool TakeBackInFolders(Pass& pass, int count, ResultsOutput* out, JobState& state,
                           const JobStop* stop, std::string* readError);
    // The reader's part of it: the records newest first to push, or to reader after a stop.
    bool ReadForWorkers(Pass& reader, const JobStop* stop,
                        const std::function<bool(UndoRecord&&)>& push, std::string* readError);

    JournalScan m_scan;
    FdHandle m_top;
    std::string m_topNow;               // the job's folder as found now
    std::string m_refusal;
    JournalHolder m_holder = JournalHolder::kNone;
    ChangedQuestion m_askChanged;
    EventWaiter* m_waiter = nullptr;
    int m_workers = 0;
    bool m_sameDrive = false;
};

// How a file with the recorded identity stands to the job.
enum class FileAge {
    kTheJobs,        // the file the job renamed
    kBornLater,      // born after the job's start (where the file system keeps birth times):
                     // another file that got a freed inode number, never renamed
    kChangedLater,   // no birth time, and changed more than a second after the record's rename
                     // (renameTime; a version 1 journal knows only the start): edited or touched
                     // since, or another file; the user decides
};
FileAge AgeAgainstTheJob(const struct statx& sx, const Journal& journal, std::time_t renameTime);
// True when the age is not kTheJobs.
bool BornAfterTheJob(const struct statx& sx, const Journal& journal, std::time_t renameTime);

// Makes the undo behave as on a file system without birth times (where a change after the job
// can't be told from another file), so that this case is tried on any file system.
void HideBirthTimes(bool hide);


} // namespace pelrin
