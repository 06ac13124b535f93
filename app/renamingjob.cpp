// The renaming job (the Start command) and the main window's engine steps, which hand over to the
// renaming core with the program-wide job state.

#include "app/jobnote.h"
#include "app/pictureoption.h"
#include "app/picturepanel.h"
#include "app/tdlg1.h"
#include "app/tdlg2.h"
#include "app/tdlg5.h"
#include "app/twndw.h"
#include "engine/journal.h"
#include "engine/journallines.h"
#include "engine/journalreader.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "engine/undo.h"
#include "engine/undoflow.h"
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

} // namespace

// One renaming job: the directory dialog, the results file, the walk with its questions, the
// counts on the status lines and the closing picture.
void TWndw::GetDirAndDo()
{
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
    std::string reason;

    // From the first confirmed job on, later jobs are started from the File menu.
    Butt[0]->Show(SW_HIDE);
    // The walk handles no events: show the window without the dialog's image and the button now.
    UpdateWindow();

    // Every rename is recorded before it is made, so that the job can be taken back. The journal
    // is made (and locked, so that the job counts as running) before the walk, and before
    // results.txt is emptied: a journal that can't be made leaves the last job's results alone.
    // The folder as the journal records it: a normal path, without "." or "..".
    job.TopDir = NormalTopDirectory(job.TopDir);
    JobJournal journal;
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
    DialogConflictQuestion question(*this);
    // results.txt itself is never renamed, even when the working directory lies inside the tree
    // and every file is selected.
    Renamer renamer(job, question,
                    RenamerHooks{.recorder = &journal,
                                 .passOver = IdentityOf(results.Descriptor()),
                                 .titles = &TitleTags()});
    m_running = &renamer;
    ScanDirectoryTree(job.TopDir);
    m_running = nullptr;
    job.fo = nullptr;
    const bool closed = results.Close(&reason);
    std::string journalReason;
    const bool journalClosed = journal.Close(&journalReason);
    if (renamer.Stopped()) {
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
    // "Exit" in a question: the job has written its lines, and the program ends now, without
    // the picture and its pause, during which the window would stand dead.
    if (QuitRequestPending())
        return;
    ShowPic();
    // A plain pause: nothing is handled while the picture is up.
    if (!piccode[kNoPictures])
        PauseWithPicture(kPicturePause);
    ClosePic();
    TellEnd(JobEndText(renamer.Stopped(), job.nrenamed, renamer.NotRenamed(), renamer.Skipped(),
                       renamer.NotSearched(), question.SkippedUnasked()) +
            RuleHints(job, renamer));
}

namespace {

// The window's face of the undo: message boxes, the Yes/No question, results.txt in the working
// directory, the counts on the status lines and the note that ends the undo.
class WindowUndoFace final : public UndoFace {
public:
    WindowUndoFace(TWndw& window, std::string* resultsPath) : m_window(window), m_resultsPath(resultsPath) {}

    void Refuse(UndoRefusal kind, const std::string& text) override
    {
        if (kind == UndoRefusal::kNoJob || kind == UndoRefusal::kRunning)
            MessageBox(&m_window, text, kUndoCaption,
                       kind == UndoRefusal::kNoJob ? MB_OK : MB_OK | MB_ICONEXCLAMATION);
        else
            ShowError(&m_window, text);
    }
    void Warn(const std::string& text) override
    {
        MessageBox(&m_window, text, kUndoCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    bool Confirm(const Journal&, const std::string& question) override
    {
        return MessageBox(&m_window, question, kUndoCaption, MB_YESNO) == IDYES;
    }
    ResultsOutput* OpenResults(const Journal&) override
    {
        std::string workingDir;
        std::string reason;
        if (!ReadWorkingDirectory(&workingDir, &reason)) {
            ShowError(&m_window, "The working directory cannot be read: " + reason +
                                     "\nThere is no place for the results file, so nothing is "
                                     "renamed back.");
            return nullptr;
        }
        if (!CreateResults(&m_window, m_results, workingDir, "Nothing has been renamed back."))
            return nullptr;
        *m_resultsPath = m_results.Path();
        return &m_results;
    }
    void Finish(const Journal& journal, const UndoResult& result) override;

    // After Finish: the note's text (empty when the undo was stopped) and an error to show after
    // it (empty when none).
    const std::string& EndText() const { return m_endText; }
    const std::string& AfterEnd() const { return m_afterEnd; }

private:
    TWndw& m_window;
    std::string m_endText;
    std::string m_afterEnd;
    std::string* m_resultsPath;
    ResultsFile m_results;
};

void WindowUndoFace::Finish(const Journal& journal, const UndoResult& undone)
{
    std::string reason;
    const bool closed = m_results.Close(&reason);
    if (!undone.stopReason.empty()) {
        const std::string back =
            Files(undone.renamedBack) +
            (undone.renamedBack == 1 ? " has its old name back." : " have their old names back.");
        ShowError(&m_window, "The undo was stopped because the results file " + m_results.Path() +
                                 " cannot be written: " + undone.stopReason + "\n" + back);
        return;
    }
    // The undo ends as a job does: the counts stay on the status lines and the note beside the
    // window tells how it ended, without one more box to click through.
    m_endText = UndoEndText(undone.renamedBack, undone.notRenamedBack);
    if (!closed) {
        m_afterEnd = "The results file " + m_results.Path() + " could not be written completely: " +
                     reason + "\nThe list of what was done is incomplete.";
    } else if (!undone.markError.empty()) {
        m_afterEnd = "The job journal " + journal.path + " could not be marked: " +
                     undone.markError + "\nUndo Last Job will offer this job again.";
    }
}

} // namespace

// Undo Last Job: the newest journal not yet undone is described and, on Yes, taken back with its
// lines in results.txt of the working directory and the counts on the status lines.
void TWndw::CmUndoLastJob()
{
    UndoRequest request;
    request.journalDir = JournalDirectory();
    WindowUndoFace face(*this, &m_resultsPath);
    if (RunUndo(request, face, job) != UndoOutcome::kRan || face.EndText().empty())
        return;
    TellEnd(face.EndText());
    if (!face.AfterEnd().empty())
        ShowError(this, face.AfterEnd());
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
