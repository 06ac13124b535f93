#pragma once

// TWndw: the program's main window. A small fixed-layout frame titled "PelRin" with menu 1, two
// status lines (80, 81), the "Start" (90) and "Exit" (91) buttons, and the picture area that
// shows one picture at the end of each renaming job. Every menu choice and button click reaches
// it as a command id that its command table routes to one handler.

#include "app/progresspanel.h"
#include "app/statusline.h"
#include "engine/stop/jobstop.h"
#include "platform/window/tframewindow.h"

#include <QPointer>

#include <array>
#include <memory>
#include <string>

class TBitmap;
class QShortcut;
class QWidget;
class TButton;
class TDC;
class TStatic;

namespace pelrin {

class JobEndNote;
class JobJournal;
class RenameTarget;
class Renamer;
class ResultsFile;
class WorkPump;

// Control ids of status line 1 and 2, and of the "Start" and the "Exit" button.
inline constexpr int ID_Stat[2] = {80, 81};
inline constexpr int ID_Butt[2] = {90, 91};

// Menu command ids of menu 1.
inline constexpr int CM_START = 11842;
inline constexpr int CM_GENHELP = 11843;
inline constexpr int CM_DIRHELP = 11844;
inline constexpr int CM_SOMENOTES = 11845;
inline constexpr int CM_PICOPS = 11846;
inline constexpr int CM_UNDOLASTJOB = 11847;
inline constexpr int CM_MYEXIT = 11849;
inline constexpr int CM_RULEOPS = 11856;    // "Rename Options": the rule's two options
inline constexpr int CM_PREVIEWJOB = 11855;  // "Preview Job": the plan of a job, renaming nothing
inline constexpr int CM_SHOWRESULTS = 11860; // "Show Results": results.txt in the desktop's viewer
inline constexpr int CM_ABOUT = 101;
inline constexpr int CM_EMPTYITEM = 18873;  // the empty plain item on the menu bar: no handler
inline constexpr int CM_STOP = 11861;       // the "Stop" button and Escape while work runs

// What the main window is busy with.
enum class Work { kNone, kJob, kUndo, kPlan };

// Number of pictures the window loads (bitmap resources 5 to 15).
inline constexpr int kPictureCount = 11;

class TWndw : public TFrameWindow {
public:
    TWndw(TWindow* parent, const std::string& title);
    ~TWndw() override;

    void SetupWindow() override;
    TCommand Find(int id) override;
    // Draws the picture of a finished job (see app/picturepanel.h) at 30, 0 of the client area.
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void GetWindowClass(TWindowClass& windowClass) override;
    std::string GetClassName() override;

    // Command handlers.
    void CmMyExit();     // stops the work now running, and posts the quit request with code 0
    void CmStop();       // "Stop" and Escape: the work now running ends after the file in hand
    void StartOrStop();  // the button at the Start button's place: "Start", or "Stop" during work
    void CmAbout();      // the About box
    void CmPicOps();     // the picture options dialog
    void CmRuleOps();    // the rename options dialog
    void CmGenHelp();    // the general help box
    void CmDirHelp();    // the directory selection help box
    void CmSomeNotes();  // the notes box

    // The renaming job (the Start command) and the engine steps it runs; app/renamingjob.cpp.
    // GetDirAndDo is ChooseDirAndTypes (the working directory and the directory dialog, its
    // button reading "Preview" for a preview; false when the job ends there) followed by RunChosenJob (the job on job.TopDir and job.typecode,
    // its results file in workingDir).
    void GetDirAndDo();
    bool ChooseDirAndTypes(std::string* workingDir, bool forPreview = false);
    // The folder given on the command line: the next directory dialog opens with it.
    void OpenWithFolder(const std::string& folder) { m_startFolder = folder; }
    // knownFiles: the files the job's preview examined (0 when there was none), so that its bar
    // reads as a percentage.
    void RunChosenJob(const std::string& workingDir, int knownFiles = 0);
    // The Preview Job command: the directory dialog, then the job's plan in the preview, from
    // which "Rename Now" runs the job; app/preview/previewjob.cpp.
    void CmPreviewJob();
    // The engine steps of the job now running (RunChosenJob): its walk, its rule for one file and
    // its type filter, with the job's results file, journal and questions. Outside a job there is
    // nothing to walk or rename with: ScanDirectoryTree and HaveFile return false and touch
    // nothing, so that no rename is ever made without a journal.
    bool ScanDirectoryTree(const std::string& szPath);
    bool HaveFile(const std::string& dir);
    bool CheckMatch(const std::string& found);

    // Show Results: the results file of the last job or undo (or of the working directory) in
    // the desktop's viewer for text files.
    void CmShowResults();
    // The note with which the last job ended, or nullptr before the first end.
    JobEndNote* EndNote() const;

    // Takes back the renames of the newest job not yet undone, after asking; app/renamingjob.cpp.
    void CmUndoLastJob();

    // The picture at the end of a job: ShowPic draws it now, ClosePic wipes it.
    void ShowPic();
    void ClosePic();

    // [0] the "Start" button, [1] the "Exit" button; owned by the window as child controls.
    std::array<TButton*, 2> Butt{};
    // The two status-line controls (ids 80, 81); owned by the window as child controls.
    std::array<TStatic*, 2> StatusText{};
    // The client-area drawing context, made by SetupWindow.
    std::unique_ptr<TDC> DC;
    // The eleven pictures: bitmap[i] is bitmap resource 5 + i, loaded by SetupWindow.
    std::array<std::unique_ptr<TBitmap>, kPictureCount> bitmap;

    // The bar and time taken of the work now running, over the picture area; hidden otherwise.
    ProgressPanel* Progress() const { return m_progressPanel; }

    // The picture index that the last paint drew, or -1 when it drew none.
    int LastPictureIndex() const { return m_lastPicture; }

    // Tests: the renames of the next jobs go through target (nullptr: the system's), so that a
    // test can make each rename slow and look at the window meanwhile.
    void SetRenameTargetForTesting(RenameTarget* target) { m_renameTarget = target; }

    // The work now running, and the flag that stops it (read by the walk and the undo).
    Work Running() const { return m_work; }

    // From construction to destruction, work runs: the button at the Start button's place reads
    // "Stop" and Escape presses it, the commands that must not run during work (Start, Preview
    // Job, Undo Last Job, the Options menu) are disabled, and the status lines give the pump its
    // turn; the progress panel shows what read tells (nothing known, when empty) and the time.
    class WorkScope {
    public:
        WorkScope(TWndw& window, Work work, const WorkPump& pump,
                  ProgressPanel::Reader read = {});
        ~WorkScope();
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;

    private:
        TWndw& m_window;
    };

private:
    // Enables or disables the commands that start work, and the Options menu.
    void EnableWorkCommands(bool enable);
    // False (and nothing done) while work runs: the command that starts work is refused.
    bool MayStartWork() const { return m_work == Work::kNone; }

    void ShowEverySeparator();

    // What the job's status lines write through (pelrin::job.SBox points at these).
    std::array<std::unique_ptr<StaticStatusLine>, 2> m_statusLines;
    int m_lastPicture = -1;
    // The renamer of the job now running, for ScanDirectoryTree and HaveFile.
    Renamer* m_running = nullptr;
    // Where the last job or undo wrote its results; empty before the first.
    std::string m_resultsPath;
    std::string m_startFolder;
    QPointer<JobEndNote> m_endNote;  // a child of the window's widget
    Work m_work = Work::kNone;
    RenameTarget* m_renameTarget = nullptr;
    JobStop m_stop;
    // From the first confirmed job on, later jobs are started from the File menu: the button at
    // the Start button's place shows only as "Stop".
    bool m_startRetired = false;
    QShortcut* m_escape = nullptr;  // a child of the window's widget; enabled during work
    ProgressPanel* m_progressPanel = nullptr;  // a child of the client area
    // Tells how a job or an undo ended: the note, filled, titled and shown.
    void TellEnd(const std::string& text, const char* title);

    static const TCommandTable<TWndw> Commands;
};

}  // namespace pelrin
