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
#include "engine/job/jobflow.h"
#include "engine/journal/journal.h"
#include "engine/journal/journallines.h"
#include "engine/journal/journalreader.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/job/statuscounts.h"
#include "engine/undo/undo.h"
#include "engine/undo/undoflow.h"
#include "engine/walk/walkprogress.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/tapplication.h"
#include "tags/titletags.h"
#include "util/pathutil.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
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

namespace {

// The window's face of the job: message boxes for what stops it, results.txt in the working
// directory the job was started from, the name-conflict dialog, the pump as the walk's listener.
// Its end note's text is made when the job ends, and shown after the picture.
class WindowJobFace final : public JobFace {
public:
    using WalkStep = std::function<void(Renamer&, const std::string&)>;

    WindowJobFace(TWndw& window, JobState& state, std::string workingDir, std::string* resultsPath,
                  WorkPump& pump, WalkStep walk)
        : m_window(window),
          m_state(state),
          m_workingDir(std::move(workingDir)),
          m_resultsPath(resultsPath),
          m_pump(pump),
          m_walk(std::move(walk)),
          m_question(window)
    {
    }

    void Refuse(JobRefusal kind, const std::string& what, const std::string& reason) override;
    ResultsOutput* OpenResults(const JobState&, FileIdentity* passOver) override
    {
        if (!CreateResults(&m_window, m_results, m_workingDir, "Nothing has been renamed."))
            return nullptr;
        *m_resultsPath = m_results.Path();
        // Both counts read 0 from the start, and stay so when the tree holds no file.
        StatusCounts(m_state).Show(true);
        *passOver = IdentityOf(m_results.Descriptor());
        return &m_results;
    }
    ConflictQuestion& Question() override { return m_question; }
    OutcomeListener* Listener() override { return &m_pump; }
    void Walk(Renamer& renamer, const std::string& top) override { m_walk(renamer, top); }
    bool CloseResults() override { return m_results.Close(&m_closeError); }
    void Finish(const JobEnd& end) override;

    // The end note's text, once the job ran.
    const std::string& EndText() const { return m_endText; }

private:
    TWndw& m_window;
    JobState& m_state;
    const std::string m_workingDir;
    std::string* m_resultsPath;
    WorkPump& m_pump;
    WalkStep m_walk;
    DialogConflictQuestion m_question;
    ResultsFile m_results;
    std::string m_closeError;
    std::string m_endText;
};

void WindowJobFace::Refuse(JobRefusal kind, const std::string& what, const std::string& reason)
{
    if (kind == JobRefusal::kJournal) {
        ShowError(&m_window, "The job journal cannot be created" +
                                 (what.empty() ? std::string() : " in " + what) + ": " + reason +
                                 "\nWithout it the job could not be undone, so nothing has been "
                                 "renamed.");
        return;
    }
    ShowError(&m_window, "The folder " + what + " cannot be searched: " + reason +
                             "\nNothing has been renamed.");
}

// Tells the user what went wrong on the way, if anything did: a stop for a file that could not be
// written, a journal or results file not closed. Then the end note's text.
void WindowJobFace::Finish(const JobEnd& end)
{
    const Renamer& renamer = end.renamer;
    const int renamed = end.state.nrenamed;
    if (!renamer.Failure().empty()) {
        // The journal's error is set only when a record could not be stored.
        const std::string what = end.journal && !end.journal->Error().empty()
                                     ? "the job journal " + end.journal->Path()
                                     : "the results file " + m_results.Path();
        ShowError(&m_window, "The job was stopped because " + what + " cannot be written: " +
                                 renamer.Failure() + "\nNo further file was renamed; " +
                                 Files(renamed) + (renamed == 1 ? " was" : " were") +
                                 " renamed before the stop.");
    } else if (!end.journalNotClosed.empty()) {
        ShowError(&m_window, "The job journal " + end.journal->Path() + " could not be closed: " +
                                 end.journalNotClosed +
                                 "\nThe job may not be undone completely.");
    } else if (!end.resultsClosed) {
        ShowError(&m_window, "The results file " + m_results.Path() +
                                 " could not be written completely: " + m_closeError +
                                 "\nThe files have been renamed, but the list of what was done is "
                                 "incomplete.");
    }
    m_endText = JobEndText(renamer.Stopped(), renamed, renamer.NotRenamed(), renamer.Skipped(),
                           renamer.NotSearched(), m_question.SkippedUnasked(),
                           renamer.NotExamined()) +
                RuleHints(end.state, renamer);
}

} // namespace

void TWndw::RunChosenJob(const std::string& workingDir, int knownFiles)
{
    // From the first confirmed job on, later jobs are started from the File menu.
    m_startRetired = true;
    WorkPump pump(m_stop);
    WalkProgress walked;
    WorkScope work(*this, Work::kJob, pump, WalkReading(walked, knownFiles));
    ReadRuleOptions(job);
    // The walk goes through the window's own engine step, which hands over to the running job.
    WindowJobFace face(*this, job, workingDir, &m_resultsPath, pump,
                       [this](Renamer& renamer, const std::string& top) {
                           m_running = &renamer;
                           ScanDirectoryTree(top);
                           m_running = nullptr;
                       });
    JobRequest request;
    request.topDir = job.TopDir;
    request.typecode = job.typecode;
    request.rule = job.rule;
    request.target = m_renameTarget;
    request.titles = &TitleTags();
    request.stop = &m_stop;
    request.progress = &walked;
    if (RunJob(request, face, job) != JobOutcome::kRan)
        return;
    // The picture area is the picture's again.
    m_progressPanel->End();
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
    TellEnd(face.EndText(), kJobNoteTitle);
}

namespace {

// The window's face of the undo: message boxes, the Yes/No question, results.txt in the working
// directory, the counts on the status lines and the note that ends the undo.
class WindowUndoFace final : public UndoFace {
public:
    WindowUndoFace(TWndw& window, std::string* resultsPath,
                   std::function<void(const Journal&)> beginWork, std::function<void()> endWork)
        : m_window(window),
          m_resultsPath(resultsPath),
          m_beginWork(std::move(beginWork)),
          m_endWork(std::move(endWork))
    {
    }

    void Refuse(UndoRefusal kind, const std::string& text) override
    {
        // The question about the newest journal named it; No ends the undo without another box.
        if (kind == UndoRefusal::kNotClosed)
            return;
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
    bool ConfirmSameDrive(const Journal&, const std::string& question) override
    {
        return AskDefaultNo(question);
    }
    bool Confirm(const Journal&, const std::string& question) override
    {
        return MessageBox(&m_window, question, kUndoCaption, MB_YESNO) == IDYES;
    }
    bool ConfirmMarkUndone(const Journal&, const std::string& question) override
    {
        return AskDefaultNo(question);
    }
    bool ConfirmPassingOver(const Journal&, const std::string& question) override
    {
        return MessageBox(&m_window, question, kUndoCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    }
    bool ConfirmChanged(const std::vector<std::string>& names, const std::string& question) override
    {
        // The list, up to a screenful; the rest counted.
        constexpr std::size_t kShown = 20;
        std::string text = question + "\n";
        for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
            text += "\n" + names[i];
        if (names.size() > kShown)
            text += "\n(and " + std::to_string(names.size() - kShown) + " more)";
        return MessageBox(&m_window, text, kUndoCaption, MB_YESNO) == IDYES;
    }
    ResultsOutput* OpenResults(const Journal& journal) override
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
        m_beginWork(journal);
        return &m_results;
    }
    void Finish(const Journal& journal, const UndoResult& result) override;

    // After Finish: the note's text (empty when the undo was stopped) and an error to show after
    // it (empty when none).
    const std::string& EndText() const { return m_endText; }
    const std::string& AfterEnd() const { return m_afterEnd; }

private:
    // A question refused unless the user says Yes: Enter and Escape both answer No.
    bool AskDefaultNo(const std::string& question)
    {
        return MessageBox(&m_window, question, kUndoCaption,
                          MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) == IDYES;
    }

    TWndw& m_window;
    std::string m_endText;
    std::string m_afterEnd;
    std::string* m_resultsPath;
    std::function<void(const Journal&)> m_beginWork;
    std::function<void()> m_endWork;
    ResultsFile m_results;
};

void WindowUndoFace::Finish(const Journal& journal, const UndoResult& undone)
{
    m_endWork();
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
    // The undo ends as a job does: the counts stay on the status lines and the note over the
    // window tells how it ended, without one more box to click through.
    if (undone.nothingTakenBack)
        m_endText = NothingTakenBackText(journal, undone.passedOver);
    else if (undone.markedOnRequest)
        m_endText = MarkedOnRequestText(journal);
    else
        m_endText = UndoEndText(undone.renamedBack, undone.notRenamedBack, undone.notLookedAt);
    if (const std::string lost = LostRenamesText(journal); !lost.empty())
        m_endText += "\n" + lost;
    if (undone.partly && undone.notRenamedBack == 0 && undone.notLookedAt == 0)
        m_endText += "\n" + StaysPartlyUndoneText();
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
    if (!MayStartWork())
        return;
    WorkPump pump(m_stop);
    UndoRequest request;
    request.journalDir = JournalDirectory();
    request.stop = &m_stop;
    request.waiter = &pump;
    // The work (Stop in the Start button's place, the window answering) begins once the undo may
    // go on and its results file is made, and ends before the note is shown.
    std::optional<WorkScope> work;
    // The bar: the records looked at (the first status line's count) of the records to take back.
    auto begin = [&](const Journal& journal) {
        const int records = static_cast<int>(journal.records);
        work.emplace(*this, Work::kUndo, pump,
                     [records] { return ProgressReading{job.nexamined, records, true}; });
    };
    WindowUndoFace face(*this, &m_resultsPath, begin, [&] { work.reset(); });
    if (RunUndo(request, face, job) != UndoOutcome::kRan || face.EndText().empty())
        return;
    // "Exit" during the undo: the program ends now.
    if (QuitRequestPending())
        return;
    TellEnd(face.EndText(), kUndoNoteTitle);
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
