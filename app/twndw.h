#pragma once

// TWndw: the program's main window. A small fixed-layout frame titled "PelRin" with menu 1, two
// status lines (80, 81), the "Start" (90) and "Exit" (91) buttons, and the picture area that
// shows one picture at the end of each renaming job. Every menu choice and button click reaches
// it as a command id that its command table routes to one handler.

#include "app/statusline.h"
#include "platform/window/tframewindow.h"

#include <array>
#include <memory>
#include <string>

class TBitmap;
class TButton;
class TDC;
class TStatic;

namespace pelrin {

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
inline constexpr int CM_ABOUT = 101;
inline constexpr int CM_EMPTYITEM = 18873;  // the empty plain item on the menu bar: no handler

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
    void CmMyExit();     // posts the quit request with code 0
    void CmAbout();      // the About box
    void CmPicOps();     // the picture options dialog
    void CmRuleOps();    // the rename options dialog
    void CmGenHelp();    // the general help box
    void CmDirHelp();    // the directory selection help box
    void CmSomeNotes();  // the notes box

    // The renaming job (the Start command) and the engine steps it runs; app/renamingjob.cpp.
    // GetDirAndDo is ChooseDirAndTypes (the working directory and the directory dialog; false
    // when the job ends there) followed by RunChosenJob (the job on job.TopDir and job.typecode,
    // its results file in workingDir).
    void GetDirAndDo();
    bool ChooseDirAndTypes(std::string* workingDir);
    void RunChosenJob(const std::string& workingDir);
    // The Preview Job command: the directory dialog, then the job's plan in the preview, from
    // which "Rename Now" runs the job; app/preview/previewjob.cpp.
    void CmPreviewJob();
    bool ScanDirectoryTree(const std::string& szPath);
    bool HaveFile(const std::string& dir);
    bool CheckMatch(const std::string& found);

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

    // The picture index that the last paint drew, or -1 when it drew none.
    int LastPictureIndex() const { return m_lastPicture; }

private:
    void ShowEverySeparator();

    // What the job's status lines write through (pelrin::job.SBox points at these).
    std::array<std::unique_ptr<StaticStatusLine>, 2> m_statusLines;
    int m_lastPicture = -1;

    static const TCommandTable<TWndw> Commands;
};

}  // namespace pelrin
