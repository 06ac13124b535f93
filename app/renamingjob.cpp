// The renaming job (the Start command) and the main window's engine steps, which hand over to the
// renaming core with the program-wide job state.

#include "app/jobnote.h"
#include "app/pictureoption.h"
#include "app/picturepanel.h"
#include "app/tdlg1.h"
#include "app/tdlg2.h"
#include "app/tdlg5.h"
#include "app/twndw.h"
#include "app/workpump.h"
#include "engine/journal.h"
#include "engine/journalreader.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "engine/statuscounts.h"
#include "engine/undo.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/tapplication.h"
#include "tags/titletags.h"
#include "util/pathutil.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace pelrin {

namespace {

constexpr int kDirectoryDialog = 1;

// How long the picture of a finished job stays up.
constexpr std::chrono::milliseconds kPicturePause{3000};

// "1 file", "2 files".
std::string Files(int count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

void ShowError(TWindow* owner, const std::string& text)
{
    MessageBox(owner, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

// Creates the results file in dir for a job or an undo; false after telling the user why not.
bool CreateResults(TWindow* owner, ResultsFile& results, const std::string& dir, const char* none)
{
    std::string reason;
    if (results.Create(dir, &reason))
        return true;
    if (results.InUse())
        ShowError(owner, "results.txt is in use by another job: " + results.Path() + "\n" + none);
    else
        ShowError(owner, "The results file " + results.Path() + " cannot be created: " + reason +
                             "\n" + none);
    return false;
}

constexpr char kUndoCaption[] = "Undo Last Job";

// The last line of results.txt after the user stopped a job.
void WriteStoppedLine(ResultsOutput& out, int notExamined)
{
    out.Pending() += "The job was stopped by the user: " + Files(notExamined) +
                     " of the selected types " + (notExamined == 1 ? "was" : "were") +
                     " not examined.\n";
    out.Flush();
}

// The last line of results.txt after the user stopped an undo.
void WriteUndoStoppedLine(ResultsOutput& out, int notLookedAt)
{
    out.Pending() += "The undo was stopped by the user: " + std::to_string(notLookedAt) +
                     (notLookedAt == 1 ? " rename was" : " renames were") +
                     " not looked at; Undo Last Job offers them again.\n";
    out.Flush();
}

// The start of a job as the user reads it: the local date and time in ISO form.
std::string LocalDateAndTime(std::time_t t, std::string* time)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    *time = text;
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

} // namespace

// One renaming job: the directory dialog, the results file, the walk with its questions, the
// counts on the status lines and the closing picture.
void TWndw::GetDirAndDo()
{
    if (!MayStartWork())
        return;
    std::string workingDir;
    if (ChooseDirAndTypes(&workingDir))
        RunChosenJob(workingDir);
}

bool TWndw::ChooseDirAndTypes(std::string* workingDir, bool forPreview)
{
    // Read before the dialog, so that the results file goes where the job was started.
    std::string reason;
    if (!ReadWorkingDirectory(workingDir, &reason)) {
        ShowError(this, "The working directory cannot be read: " + reason +
                            "\nThere is no place for the results file, so nothing is renamed.");
        return false;
    }

    TDlg1 dialog(this, TResId(kDirectoryDialog));
    if (forPreview)
        dialog.ForPreview();
    // The folder given on the command line, for the first dialog only.
    if (!m_startFolder.empty()) {
        dialog.Prefill(m_startFolder);
        m_startFolder.clear();
    }
    // Cancel ends the job here; so does a dialog torn down by a request to end the program.
    return dialog.Execute() == IDOK;
}

void TWndw::RunChosenJob(const std::string& workingDir)
{
    job.nrenamed = 0;
    job.nexamined = 0;
    // From the first confirmed job on, later jobs are started from the File menu.
    m_startRetired = true;
    WorkPump pump(m_stop);
    WorkScope work(*this, Work::kJob, pump);

    // Every rename is recorded before it is made, so that the job can be taken back. The journal
    // is made (and locked, so that the job counts as running) before the walk, and before
    // results.txt is emptied: a journal that can't be made leaves the last job's results alone.
    JobJournal journal;
    std::string reason;
    const std::string journalDir = JournalDirectory();
    if (!journal.Create(journalDir, job.TopDir, &reason)) {
        ShowError(this, "The job journal cannot be created" +
                            (journalDir.empty() ? std::string() : " in " + journalDir) + ": " +
                            reason +
                            "\nWithout it the job could not be undone, so nothing has been "
                            "renamed.");
        return;
    }
    ResultsFile results;
    if (!CreateResults(this, results, workingDir, "Nothing has been renamed."))
        return;
    job.fo = &results;
    m_resultsPath = results.Path();
    ReadRuleOptions(job);
    // Both counts read 0 from the start, and stay so when the tree holds no file.
    StatusCounts(job).Show(true);
    DialogConflictQuestion question(*this);
    // results.txt itself is never renamed, even when the working directory lies inside the tree
    // and every file is selected. The pump hears the user between files; the walk reads the stop.
    Renamer renamer(job, question,
                    RenamerHooks{.target = m_renameTarget,
                                 .recorder = &journal,
                                 .listener = &pump,
                                 .passOver = IdentityOf(results.Descriptor()),
                                 .titles = &TitleTags(),
                                 .stop = &m_stop});
    m_running = &renamer;
    ScanDirectoryTree(job.TopDir);
    m_running = nullptr;
    if (renamer.StoppedByUser())
        WriteStoppedLine(results, renamer.NotExamined());
    job.fo = nullptr;
    ReportClosing(renamer, results, journal);
    // "Exit" during the job: the job has written its lines and closed its files, and the program
    // ends now, without the picture and its pause.
    if (QuitRequestPending())
        return;
    ShowPic();
    if (!piccode[kNoPictures])
        PauseWithPicture(kPicturePause, &pump);
    ClosePic();
    if (QuitRequestPending())
        return;
    TellEnd(JobEndText(renamer.Stopped(), job.nrenamed, renamer.NotRenamed(), renamer.Skipped(),
                       renamer.NotSearched(), question.SkippedUnasked(), renamer.NotExamined()));
}

// Closes the job's results file and journal, and tells the user what went wrong on the way, if
// anything did: a stop for a file that could not be written, a journal or results file not closed.
void TWndw::ReportClosing(const Renamer& renamer, ResultsFile& results, JobJournal& journal)
{
    std::string reason;
    const bool closed = results.Close(&reason);
    std::string journalReason;
    const bool journalClosed = journal.Close(&journalReason);
    if (renamer.Stopped() && !renamer.StoppedByUser()) {
        // The journal's error is set only when a record could not be stored.
        const std::string what = !journal.Error().empty()
                                     ? "the job journal " + journal.Path()
                                     : "the results file " + results.Path();
        ShowError(this, "The job was stopped because " + what + " cannot be written: " +
                            renamer.StopReason() + "\nNo further file was renamed; " +
                            Files(job.nrenamed) + (job.nrenamed == 1 ? " was" : " were") +
                            " renamed before the stop.");
    } else if (!journalClosed) {
        ShowError(this, "The job journal " + journal.Path() + " could not be closed: " +
                            journalReason + "\nThe job may not be undone completely.");
    } else if (!closed) {
        ShowError(this, "The results file " + results.Path() +
                            " could not be written completely: " + reason +
                            "\nThe files have been renamed, but the list of what was done is "
                            "incomplete.");
    }
}

// Undo Last Job: the newest journal not yet undone is described and, on Yes, taken back with its
// lines in results.txt of the working directory and the counts on the status lines.
void TWndw::CmUndoLastJob()
{
    if (!MayStartWork())
        return;
    Journal last;
    if (!LastUndoableJournal(JournalDirectory(), &last)) {
        MessageBox(this, "There is no job to undo.", kUndoCaption, MB_OK);
        return;
    }
    if (last.state == JournalState::kRunning) {
        MessageBox(this,
                   "The last job, in " + last.topDir +
                       ", is still running.\nIt can be undone when it has ended.",
                   kUndoCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The newest journal is not passed over when it can't be read: the job before it may be on
    // the same files.
    if (last.state == JournalState::kUnreadable) {
        ShowError(this, "The last job cannot be undone: its journal cannot be read.\n" + last.error +
                            "\nNothing has been renamed back.");
        return;
    }
    std::string time;
    const std::string date = LocalDateAndTime(last.start.tv_sec, &time);
    const int count = static_cast<int>(last.records);
    const bool partly = last.state == JournalState::kPartlyUndone;
    const std::string question =
        "Give the " + Files(count) + (partly ? " left of the partly undone job" : " renamed") +
        " in " + last.topDir + " on " + date + " at " + time +
        (count == 1 ? " its old name back?" : " their old names back?");
    if (MessageBox(this, question, kUndoCaption, MB_YESNO) != IDYES)
        return;

    // The journal is checked whole and the job's folder looked for before results.txt is made:
    // an undo that may not go on leaves the last results as they are.
    JournalUndo undo;
    if (!undo.Prepare(last.path)) {
        if (undo.Busy())
            MessageBox(this,
                       "The last job, in " + last.topDir +
                           ", is still running.\nIt can be undone when it has ended.",
                       kUndoCaption, MB_OK | MB_ICONEXCLAMATION);
        else
            ShowError(this, undo.Refusal() + "\nNothing has been renamed back; Undo Last Job will "
                                              "offer this job again.");
        return;
    }
    TakeBack(undo, last);
}

// The prepared undo of the journal `last`, with its lines in results.txt of the working directory
// and its counts on the status lines; Stop ends it after the file in hand.
void TWndw::TakeBack(JournalUndo& undo, const Journal& last)
{
    std::string workingDir;
    std::string reason;
    if (!ReadWorkingDirectory(&workingDir, &reason)) {
        ShowError(this, "The working directory cannot be read: " + reason +
                            "\nThere is no place for the results file, so nothing is renamed "
                            "back.");
        return;
    }
    ResultsFile results;
    if (!CreateResults(this, results, workingDir, "Nothing has been renamed back."))
        return;
    m_resultsPath = results.Path();

    job.nexamined = 0;
    job.nrenamed = 0;
    job.fo = &results;
    UndoResult undone;
    {
        WorkPump pump(m_stop);
        WorkScope work(*this, Work::kUndo, pump);
        undone = undo.Run(&results, job, &m_stop);
    }
    if (undone.stopped)
        WriteUndoStoppedLine(results, undone.notLookedAt);
    job.fo = nullptr;
    const bool closed = results.Close(&reason);

    if (!undone.stopReason.empty()) {
        const std::string back =
            Files(undone.renamedBack) +
            (undone.renamedBack == 1 ? " has its old name back." : " have their old names back.");
        ShowError(this, "The undo was stopped because the results file " + results.Path() +
                            " cannot be written: " + undone.stopReason + "\n" + back);
        return;
    }
    // The undo ends as a job does: the counts stay on the status lines and the note beside the
    // window tells how it ended, without one more box to click through.
    if (QuitRequestPending())
        return;
    TellEnd(UndoEndText(undone.renamedBack, undone.notRenamedBack, undone.notLookedAt));
    if (!closed) {
        ShowError(this, "The results file " + results.Path() + " could not be written completely: " +
                            reason + "\nThe list of what was done is incomplete.");
    } else if (!undone.markError.empty()) {
        ShowError(this, "The job journal " + last.path + " could not be marked: " +
                            undone.markError + "\nUndo Last Job will offer this job again.");
    }
}

// The engine steps hand over to the running job's renamer; without a job they do nothing.
bool TWndw::ScanDirectoryTree(const std::string& szPath)
{
    return m_running != nullptr && m_running->ScanDirectoryTree(szPath);
}

bool TWndw::HaveFile(const std::string& dir)
{
    return m_running != nullptr && m_running->HaveFile(dir);
}

bool TWndw::CheckMatch(const std::string& found)
{
    return m_running != nullptr && m_running->CheckMatch(found);
}

} // namespace pelrin
