// The undo's steps and texts, shared by the window and pelrin-cli.

#include "engine/undo/undoflow.h"

#include "engine/job/jobstate.h"
#include "engine/playlists/playlistundo.h"
#include "engine/results/resultsoutput.h"

#include <ctime>

namespace pelrin {

namespace {

std::string Files(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string RunningText(const Journal& journal, bool named)
{
    const std::string job = named ? "The job in " + journal.topDir : "The last job, in " + journal.topDir + ",";
    if (journal.undoRunning)
        return job + " is being undone by another undo.\nIt can be undone again when that has ended.";
    return job + " is still running.\nIt can be undone when it has ended.";
}

std::string HolderText(const Journal& journal, JournalHolder holder, bool named)
{
    if (holder == JournalHolder::kReaders)
        return journal.path + " is being read by another program.\nTry again in a moment.";
    Journal held = journal;
    held.undoRunning = holder == JournalHolder::kUndo;
    return RunningText(held, named);
}

// The state of the journal found allows an undo; otherwise the face is told why not.
bool MayUndo(const Journal& journal, bool named, UndoFace& face)
{
    switch (journal.state) {
    case JournalState::kRunning:
        face.Refuse(UndoRefusal::kRunning, RunningText(journal, named));
        return false;
    case JournalState::kDamaged:
        if (named && journal.damaged)
            return true;
        face.Refuse(UndoRefusal::kDamaged,
                    (named ? "The job cannot be undone: its journal cannot be read.\n"
                           : "The last job cannot be undone: its journal cannot be read.\n") +
                        journal.error + "\nNothing has been renamed back.");
        return false;
    case JournalState::kUndone:
        face.Refuse(UndoRefusal::kNothingLeft, journal.path + ": this job has already been undone.");
        return false;
    case JournalState::kEndedEmpty:
        face.Refuse(UndoRefusal::kNothingLeft, journal.path + ": this job has nothing to take back.");
        return false;
    case JournalState::kNotClosed:
        face.Refuse(UndoRefusal::kNothingLeft, NotClosedText(journal, false));
        return false;
    default:
        return true;
    }
}

// The journal the request names, or the last job's; false after telling the face. A newest
// journal without a record that its job did not close is named, and the job before it is taken
// only when the user says so.
bool FindJournal(const UndoRequest& request, UndoFace& face, Journal* journal)
{
    if (!request.journal.empty()) {
        ReadJournal(request.journal, journal, nullptr);
        return true;
    }
    std::string before;
    while (LastUndoableJournal(request.journalDir, journal, before)) {
        if (journal->state != JournalState::kNotClosed)
            return true;
        if (!face.ConfirmPassingOver(*journal, NotClosedText(*journal, true) +
                                                   "\nGo on to the job before it?")) {
            face.Refuse(UndoRefusal::kNotClosed, NotClosedText(*journal, true) +
                                                     "\nNothing has been renamed back.");
            return false;
        }
        before = journal->path;
    }
    face.Refuse(UndoRefusal::kNoJob, "There is no job to undo.");
    return false;
}

} // namespace

std::string LocalTimeText(std::time_t t)
{
    std::tm local{};
    char text[64] = "";
    if (::localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string UndoQuestionText(const Journal& journal)
{
    const std::string when = LocalTimeText(journal.start.tv_sec);
    const std::size_t space = when.find(' ');
    const std::string date = when.substr(0, space);
    const std::string time = space == std::string::npos ? "" : when.substr(space + 1);
    const bool partly = journal.state == JournalState::kPartlyUndone;
    const std::string lost = LostRenamesText(journal);
    // Every record was cut away: there is nothing to give back, only the job to mark as undone.
    if (journal.records == 0 && !lost.empty())
        return "Nothing of the job in " + journal.topDir + " on " + date + " at " + time +
               " can be given back.\n" + lost + "\nMark the job as undone, so that the job before "
               "it is offered next?";
    return "Give the " + Files(journal.records) +
           (partly ? " left of the partly undone job" : " renamed") + " in " + journal.topDir +
           " on " + date + " at " + time +
           (journal.records == 1 ? " its old name back?" : " their old names back?") +
           (lost.empty() ? "" : "\n" + lost);
}

std::string LostRenamesText(const Journal& journal)
{
    std::string text;
    if (journal.lost > 0)
        text = std::to_string(journal.lost) + (journal.lost == 1 ? " rename" : " renames") +
               " of this job could not be recorded (its journal was cut while it ran); results.txt "
               "of the job names " + (journal.lost == 1 ? "it." : "them.");
    if (journal.missing > 0)
        text += (text.empty() ? "" : "\n") + std::to_string(journal.missing) +
                (journal.missing == 1 ? " rename of this job has" : " renames of this job have") +
                " no record any more (its journal was cut after the job); results.txt of the job "
                "names " + (journal.missing == 1 ? "it." : "them.");
    return text;
}

std::string StaysPartlyUndoneText()
{
    return "The job stays partly undone, since not all of its renames could be taken back; the "
           "next undo offers to mark it undone.";
}

std::string NotClosedText(const Journal& journal, bool newest)
{
    const std::size_t slash = journal.path.rfind('/');
    const std::string name = journal.path.substr(slash == std::string::npos ? 0 : slash + 1);
    return std::string(newest ? "The newest job journal, " : "The job journal ") + name +
           (newest ? "," : "") + " of the job in " + journal.topDir + " started on " +
           LocalTimeText(journal.start.tv_sec) + (newest ? "," : "") +
           " holds no record, and its job did not close it: the job was killed before its first "
           "rename, or its records were lost in a power cut. Files it renamed, if any, cannot be "
           "given their old names back by the undo.";
}

std::string SameDriveQuestionText(const Journal& journal)
{
    return "The drive of " + journal.topDir + " cannot be told from another with the same folders: "
           "it gives no identity of its own, so the journal knows only the folders. If this is "
           "another drive (a copy of the job's, or one plugged in where it was), the undo would "
           "rename its files.\nIs it the drive the job renamed on?";
}

namespace {

// "Nothing was renamed back: all N files of the job already have their old names in DIR, as if
// the job had never renamed them."
std::string NothingRenamedBackSentence(const Journal& journal, int passedOver)
{
    return "Nothing was renamed back: " +
           (passedOver == 1 ? std::string("the file of the job already has its old name")
                            : "all " + std::to_string(passedOver) +
                                  " files of the job already have their old names") +
           " in " + journal.topDir + ", as if the job had never renamed " +
           (passedOver == 1 ? "it." : "them.");
}

} // namespace

std::string NothingTakenBackText(const Journal& journal, int passedOver)
{
    return NothingRenamedBackSentence(journal, passedOver) +
           " If the job renamed on another drive with the same folders, undo it with that drive "
           "in place.\nThe job is not marked undone and stays offered.";
}

std::string MarkUndoneQuestionText(const Journal& journal, int passedOver)
{
    return NothingRenamedBackSentence(journal, passedOver) +
           "\nMark the job as undone all the same, so that the next undo offers the job before "
           "it? Say No if the job renamed on another drive with the same folders.";
}

std::string MarkedOnRequestText(const Journal& journal)
{
    return "Nothing was renamed back; " + UndoJobText(journal) +
           " is marked undone, and the next undo offers the job before it.";
}

std::string ChangedQuestionText(std::size_t count)
{
    return Files(count) + (count == 1 ? " was" : " were") +
           " changed after the job (edited or touched). Give " + (count == 1 ? "it its" : "them their") +
           " old " + (count == 1 ? "name" : "names") + " back too?";
}

std::string UndoJobText(const Journal& journal)
{
    const std::size_t count = journal.records;
    return "the job of " + LocalTimeText(journal.start.tv_sec) + " in " + journal.topDir + " (" +
           std::to_string(count) + (count == 1 ? " rename)" : " renames)");
}

namespace {

// The playlists the job edited come back after the files: the job edited them before it renamed
// the files named like a track, a cue sheet among them. A stopped undo leaves them for the next
// one.
void RestoreJobPlaylists(const UndoRequest& request, UndoFace& face, const std::string& journal,
                         ResultsOutput* out, UndoResult* result)
{
    if (result->stopped || !result->stopReason.empty())
        return;
    const PlaylistUndo playlists =
        RestorePlaylists(journal, out, [&](const std::vector<std::string>& paths) {
            return request.changedConfirmed ||
                   face.ConfirmChanged(paths, PlaylistsChangedQuestionText(paths.size()));
        });
    if (playlists.outputFailed)
        result->stopReason = out->Error();
}

} // namespace

UndoOutcome RunUndo(const UndoRequest& request, UndoFace& face, JobState& state)
{
    const bool named = !request.journal.empty();
    Journal found;
    if (!FindJournal(request, face, &found) || !MayUndo(found, named, face))
        return UndoOutcome::kRefused;
    // Locked and checked whole, and the job's folder found, before the question: what the user
    // is asked about is what is taken back, and no job or undo can start on it meanwhile.
    JournalUndo undo;
    if (!undo.Prepare(found.path, named ? DamagedJournal::kTakeBackWhatIsRead : DamagedJournal::kRefuse)) {
        if (undo.Busy())
            face.Refuse(UndoRefusal::kRunning, HolderText(found, undo.Holder(), named));
        else
            face.Refuse(UndoRefusal::kRefused, undo.Refusal() +
                                                   "\nNothing has been renamed back; the job is "
                                                   "still offered.");
        return UndoOutcome::kRefused;
    }
    Journal journal = undo.Read();
    journal.state = found.state;
    // A drive mounted elsewhere since the job: the question and the texts name the folder where
    // the files are now.
    journal.topDir = undo.Where();
    if (journal.damaged)
        face.Warn(journal.error + "\nOnly the " + std::to_string(journal.records) +
                  (journal.records == 1 ? " rename" : " renames") +
                  " recorded before the damage can be taken back; the journal is kept whole in " +
                  journal.path + ".damaged.");
    // --yes does not answer this one: only the user can tell the sticks apart.
    if (undo.DriveUnknown() && !request.sameDrive &&
        !face.ConfirmSameDrive(journal, SameDriveQuestionText(journal)))
        return UndoOutcome::kDeclined;
    undo.SameDrive(true);
    if (!request.confirmed && !face.Confirm(journal, UndoQuestionText(journal)))
        return UndoOutcome::kDeclined;
    ResultsOutput* out = face.OpenResults(journal);
    if (!out)
        return UndoOutcome::kNoResults;
    state.nexamined = 0;
    state.nrenamed = 0;
    undo.AskAboutChanged([&](const std::vector<std::string>& names) {
        return request.changedConfirmed || face.ConfirmChanged(names, ChangedQuestionText(names.size()));
    });
    undo.WaitIn(request.waiter);
    UndoResult result = undo.Run(out, state, request.stop);
    RestoreJobPlaylists(request, face, found.path, out, &result);
    // Every file already had its old name: the job stays offered, unless the user says it is done
    // with, so that an undo can reach the jobs before it.
    if (result.nothingTakenBack &&
        face.ConfirmMarkUndone(journal, MarkUndoneQuestionText(journal, result.passedOver))) {
        result.markedOnRequest = undo.MarkUndone(&result.markError);
        result.nothingTakenBack = !result.markedOnRequest;
    }
    if (result.stopped) {
        out->AddLine(LineKind::kStopped, {}, {}, UndoStoppedLineText(result.notLookedAt));
        out->Flush();
    }
    face.Finish(journal, result);
    return UndoOutcome::kRan;
}

std::string UndoStoppedLineText(int notLookedAt)
{
    return "The undo was stopped by the user: " + std::to_string(notLookedAt) +
           (notLookedAt == 1 ? " rename was" : " renames were") +
           " not looked at; the next undo offers them again.";
}

} // namespace pelrin
