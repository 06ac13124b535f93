#pragma once

// One undo for both faces: the steps (find the journal, check its state, lock and check it whole,
// ask, make the results, run, mark) and their texts are here; the window and pelrin-cli only show
// the texts and ask through an UndoFace, in the same order.

#include "engine/journal/journalreader.h"
#include "engine/undo/undo.h"

#include <string>
#include <vector>

namespace pelrin {

class ResultsOutput;
struct JobState;

// Why an undo did not run.
enum class UndoRefusal {
    kNoJob,        // no journal to take back
    kRunning,      // a job or another undo holds it
    kDamaged,      // the checks refuse it, or (the last job) it is damaged at a byte
    kNothingLeft,  // undone already, or ended with nothing to take back
    kRefused,      // the folder is not there or not the job's, or the journal can't be locked
    kNotClosed,    // the newest journal holds no record and its job did not close it: the user
                   // did not say to go on to the job before it
};

// What a face implements: it shows and asks, and makes its results output.
class UndoFace {
public:
    virtual ~UndoFace() = default;
    // Nothing was touched, for the reason text gives (sentences, lines separated by '\n').
    virtual void Refuse(UndoRefusal kind, const std::string& text) = 0;
    // Something the user must know before the question (the undo of a damaged journal).
    virtual void Warn(const std::string& text) = 0;
    // Whether the drive the job's folder was found on is the job's, when nothing tells it from
    // another drive with the same folders (JournalUndo::DriveUnknown); asked before Confirm.
    // question is the wording. --yes does not answer it: false unless the user says so.
    virtual bool ConfirmSameDrive(const Journal& journal, const std::string& question) = 0;
    // Whether to take journal back; question is the window's wording, the journal for others.
    virtual bool Confirm(const Journal& journal, const std::string& question) = 0;
    // Whether to go on to the job before journal, the newest one, which holds no record and which
    // its job did not close (its renames may have been lost); question is the wording. Never
    // answered beforehand (--yes does not answer it): without a person to ask, false.
    virtual bool ConfirmPassingOver(const Journal& journal, const std::string& question) = 0;
    // After an undo that took nothing back (every file already under its old name): whether to
    // mark the job undone all the same, so that the next undo offers the job before it. Never
    // answered beforehand (--yes does not answer it): without a person to ask, false, and the job
    // stays offered.
    virtual bool ConfirmMarkUndone(const Journal& journal, const std::string& question)
    {
        (void)journal;
        (void)question;
        return false;
    }
    // The output for the undo's lines, made only once the undo goes on; null after the face
    // told why it could not be made (nothing is renamed back then).
    virtual ResultsOutput* OpenResults(const Journal& journal) = 0;
    // Whether the files changed after the job (names: where the job left them) get their old
    // names back too, asked once after the others were renamed back; question is the wording.
    virtual bool ConfirmChanged(const std::vector<std::string>& names, const std::string& question) = 0;
    // The undo ran: result tells how it ended.
    virtual void Finish(const Journal& journal, const UndoResult& result) = 0;
};

struct UndoRequest {
    std::string journal;         // the journal the user named; empty for the last job
    std::string journalDir;      // where the last job is looked for
    bool confirmed = false;      // said yes beforehand (pelrin-cli --yes): no question
    bool changedConfirmed = false;  // said yes beforehand about changed files (--changed)
    bool sameDrive = false;      // said beforehand that the drive is the job's (--same-drive)
    const JobStop* stop = nullptr;
    // Where the undo's thread waits while its folder workers run (the window's pump); null: on
    // its own.
    EventWaiter* waiter = nullptr;
};

enum class UndoOutcome { kRefused, kDeclined, kNoResults, kRan };

UndoOutcome RunUndo(const UndoRequest& request, UndoFace& face, JobState& state);

// ---- Texts ----

// "Give the 3 files renamed in /music on 2026-12-12 at 17:15:02 their old names back?" (or "the
// N files left of the partly undone job in ..."), the start in local time, with the count of
// renames a cut journal lost ("Nothing of the job ... can be given back" when that is all of them).
std::string UndoQuestionText(const Journal& journal);
// "The newest job journal, NAME, of the job in DIR started on DATE TIME, holds no record, and its
// job did not close it: ...", for a journal in the state kNotClosed ("The job journal NAME of ..."
// when it is not the newest).
std::string NotClosedText(const Journal& journal, bool newest);
// "The drive of /media/u/STICK/Jazz cannot be told from another with the same folders. ... Is it
// the drive the job renamed on?", for a journal whose volume nothing tells (DriveUnknown).
std::string SameDriveQuestionText(const Journal& journal);
// What an undo that took nothing back because every file already had its old name says: the job
// is not marked undone and stays offered (UndoResult::nothingTakenBack).
std::string NothingTakenBackText(const Journal& journal, int passedOver);
// The question after it: "... Mark the job as undone all the same, so that the next undo offers
// the job before it?"
std::string MarkUndoneQuestionText(const Journal& journal, int passedOver);
// What the end says when the user had such a job marked undone.
std::string MarkedOnRequestText(const Journal& journal);
// "12 files were changed after the job (edited or touched). Give them their old names back too?"
std::string ChangedQuestionText(std::size_t count);
// "3 renames of this job could not be recorded (its journal was cut while it ran); results.txt of
// the job names them.", for a journal whose records another program cut; empty when none was.
// The same for the renames found missing at the journal's end (Journal::missing).
std::string LostRenamesText(const Journal& journal);
// After an undo that took back every record, of a job whose renames were not all recorded.
std::string StaysPartlyUndoneText();
// "the job of 2026-12-12 17:15:02 in /music (3 renames)".
std::string UndoJobText(const Journal& journal);
// The last line of the results of an undo a person stopped.
std::string UndoStoppedLineText(int notLookedAt);
// The local time of t as "2026-12-12 17:15:02".
std::string LocalTimeText(std::time_t t);

} // namespace pelrin
