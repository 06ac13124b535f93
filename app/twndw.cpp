// The main window: its controls, menu, command table, setup and command handlers. The picture
// panel (Paint, ShowPic, ClosePic) is in picturepanel.cpp, the Start command in the engine.

#include "app/twndw.h"

#include "app/jobnote.h"
#include "app/pictureoption.h"
#include "app/tdlg4.h"
#include "app/tdlg5.h"
#include "app/workpump.h"
#include "engine/job/jobstate.h"
#include "help/tdlg3.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/tapplication.h"
#include "platform/window/tdc.h"
#include "settings/optioncode.h"
#include "settings/profile.h"
#include "util/pathutil.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSessionManager>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include <algorithm>

namespace pelrin {

namespace {

// Resource ids the window uses.
constexpr int kMainMenu = 1;
constexpr int kSmallIcon = 4;
constexpr int kFirstPicture = 5;
constexpr int kPictureOptionsDialog = 20;
constexpr int kRenameOptionsDialog = 22;
constexpr int kStatusWidth = 150;
// The second status line ends before the button at the Start button's place (x 120), which shows
// during every job and undo as "Stop": its count is never covered, and wraps below its words.
constexpr int kSecondStatusWidth = 108;

// The commands that start work or change its options: refused while work runs.
constexpr int kWorkCommands[] = {CM_START, CM_PREVIEWJOB, CM_UNDOLASTJOB, CM_PICOPS, CM_RULEOPS};

// Outer geometry of the window on screen (the framework grows it where the desktop's frame is
// thicker, so that the client area below keeps its size).
constexpr TWindowAttr kPlacement{150, 200, 200, 270, 0};

// The status lines are 150 pixels wide. Today's desktop fonts are wider than the one this layout was
// made for, so that "including rechecks = " with a count of five digits or more would wrap onto a
// third line, below the line's 30 pixels, and the count would not be seen. Their font is made just
// small enough for a count of seven digits to stay on the second line.
void FitStatusFont(QLabel& label, int width)
{
    const QString widest = QStringLiteral("including rechecks = 9999999");
    QFont font = label.font();
    while (QFontMetrics(font).horizontalAdvance(widest) > width && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label.setFont(font);
}

// Runs the information box of template boxId over parent and forgets how it was closed.
void ShowBox(TWindow& parent, int boxId)
{
    TDlg3 box(&parent, TResId(boxId));
    box.Execute();
}

}  // namespace

const TCommandTable<TWndw> TWndw::Commands = {
    {CM_MYEXIT, &TWndw::CmMyExit},
    {CM_ABOUT, &TWndw::CmAbout},
    {CM_PICOPS, &TWndw::CmPicOps},
    {CM_RULEOPS, &TWndw::CmRuleOps},
    {CM_GENHELP, &TWndw::CmGenHelp},
    {CM_DIRHELP, &TWndw::CmDirHelp},
    {CM_SOMENOTES, &TWndw::CmSomeNotes},
    {CM_START, &TWndw::GetDirAndDo},
    {CM_PREVIEWJOB, &TWndw::CmPreviewJob},
    {CM_UNDOLASTJOB, &TWndw::CmUndoLastJob},
    {CM_SHOWRESULTS, &TWndw::CmShowResults},
    {ID_Butt[1], &TWndw::CmMyExit},
    {ID_Butt[0], &TWndw::StartOrStop},
    {CM_STOP, &TWndw::CmStop},
};

TWndw::TWndw(TWindow* parent, const std::string& title) : TFrameWindow(parent, title)
{
    AssignMenu(TResId(kMainMenu));
    ShowEverySeparator();
    Attr.X = kPlacement.X;
    Attr.Y = kPlacement.Y;
    Attr.W = kPlacement.W;
    Attr.H = kPlacement.H;

    StatusText[0] = new TStatic(this, ID_Stat[0], "", 10, 135, kStatusWidth, 30,
                                ctl::Visible | ctl::Group);
    StatusText[1] = new TStatic(this, ID_Stat[1], "", 10, 170, kSecondStatusWidth, 30,
                                ctl::Visible | ctl::Group);
    Butt[0] = new TButton(this, ID_Butt[0], "Start", 120, 165, 55, 20, true,
                          ctl::Visible | ctl::Group | ctl::TabStop);
    Butt[1] = new TButton(this, ID_Butt[1], "Exit", 120, 195, 55, 20, false,
                          ctl::Visible | ctl::Group | ctl::TabStop);

    // The walk writes its counts through the job state's status lines.
    for (std::size_t i = 0; i < m_statusLines.size(); ++i) {
        FitStatusFont(*StatusText[i]->Label(), kStatusWidth);
        m_statusLines[i] = std::make_unique<StaticStatusLine>(*StatusText[i]);
        job.SBox[i] = m_statusLines[i].get();
    }

    EnableKBHandler();

    // Over the picture area, hidden until work runs; it moves none of the four controls.
    m_progressPanel = new ProgressPanel(ClientWidget());

    // Escape presses "Stop" while work runs.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), GetWidget());
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    QObject::connect(m_escape, &QShortcut::activated, GetWidget(), [this] { Dispatch(CM_STOP); });
    // Logging out of the desktop: running work stops after the files in hand, as for Exit.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, GetWidget(), [this] {
        if (m_work != Work::kNone)
            m_stop.Request(StopCause::kExit);
    });
}

void TWndw::ShowEverySeparator()
{
    // Qt hides a separator at the top of a menu by default; the File menu begins with one.
    if (QMenuBar* bar = MenuBar()) {
        for (QMenu* menu : bar->findChildren<QMenu*>())
            menu->setSeparatorsCollapsible(false);
    }
}

TWndw::~TWndw()
{
    // The status lines die with the window: the job state must not keep pointing at them.
    for (std::size_t i = 0; i < m_statusLines.size(); ++i) {
        if (job.SBox[i] == m_statusLines[i].get())
            job.SBox[i] = nullptr;
    }
}

void TWndw::SetupWindow()
{
    TWindow::SetupWindow();
    DC = std::make_unique<TClientDC>(*this);
    SetIconSm(TResId(kSmallIcon));
    for (int i = 0; i < kPictureCount; ++i)
        bitmap[i] = std::make_unique<TBitmap>(TResId(kFirstPicture + i));

    GetPrivateProfileString(kSettingsSection, kPicCodeKey, "", picword, kSettingsValueSize,
                            kSettingsFileName);
    piccode = OptionFlagsFromCode(picword);
}

TCommand TWndw::Find(int id)
{
    if (TCommand command = Commands.Find(*this, id))
        return command;
    return TFrameWindow::Find(id);
}

void TWndw::GetWindowClass(TWindowClass& windowClass)
{
    TFrameWindow::GetWindowClass(windowClass);
    windowClass.background = LightGrayBrush();
}

std::string TWndw::GetClassName()
{
    return "Pelrin";
}

void TWndw::CmMyExit()
{
    // During work the program ends once the work has stopped and closed its files.
    CmStop();
    PostQuitMessage(0);
}

void TWndw::CmStop()
{
    if (m_work != Work::kNone)
        m_stop.Request(StopCause::kUser);
}

void TWndw::StartOrStop()
{
    if (m_work != Work::kNone)
        CmStop();
    else
        GetDirAndDo();
}

TWndw::WorkScope::WorkScope(TWndw& window, Work work, const WorkPump& pump,
                            ProgressPanel::Reader read)
    : m_window(window)
{
    window.m_stop.Reset();
    window.m_work = work;
    window.EnableWorkCommands(false);
    window.Butt[0]->Button()->setText(QStringLiteral("Stop"));
    window.Butt[0]->Show(SW_SHOW);
    window.m_escape->setEnabled(true);
    for (auto& line : window.m_statusLines)
        line->SetPump(&pump);
    // The close box, Alt+F4, File Exit, a question's Exit: the stop is set as the request is
    // made, not at the pump's next turn.
    SetQuitRequestHook([&stop = window.m_stop] { stop.Request(StopCause::kExit); });
    window.m_progressPanel->Begin(std::move(read));
    // The work handles events only at the pump's turns: show the window without the image of
    // the dialog that started it, and with its Stop button, now.
    window.UpdateWindow();
}

TWndw::WorkScope::~WorkScope()
{
    SetQuitRequestHook({});
    m_window.m_progressPanel->End();
    for (auto& line : m_window.m_statusLines)
        line->SetPump(nullptr);
    m_window.m_escape->setEnabled(false);
    m_window.Butt[0]->Button()->setText(QStringLiteral("Start"));
    m_window.Butt[0]->Show(m_window.m_startRetired ? SW_HIDE : SW_SHOW);
    m_window.EnableWorkCommands(true);
    m_window.m_work = Work::kNone;
}

void TWndw::EnableWorkCommands(bool enable)
{
    QMenuBar* bar = MenuBar();
    if (!bar)
        return;
    const auto isWorkCommand = [](const QAction* action) {
        const int id = action->data().toInt();
        return std::find(std::begin(kWorkCommands), std::end(kWorkCommands), id) !=
               std::end(kWorkCommands);
    };
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (isWorkCommand(action))
            action->setEnabled(enable);
    }
    // A menu that holds nothing but such commands (Options) is disabled as a whole.
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        const auto items = menu->actions();
        const bool onlyWork = !items.isEmpty() && std::all_of(items.begin(), items.end(),
            [&](const QAction* a) { return a->isSeparator() || isWorkCommand(a); });
        if (onlyWork)
            menu->menuAction()->setEnabled(enable);
    }
}

void TWndw::CmAbout()
{
    ShowBox(*this, kAboutTemplate);
}

void TWndw::CmGenHelp()
{
    ShowBox(*this, kGeneralHelpTemplate);
}

void TWndw::CmDirHelp()
{
    ShowBox(*this, kDirectoryHelpTemplate);
}

void TWndw::CmSomeNotes()
{
    ShowBox(*this, kNotesTemplate);
}

void TWndw::CmPicOps()
{
    if (!MayStartWork())
        return;
    TDlg4 dialog(this, TResId(kPictureOptionsDialog));
    dialog.Execute();
}

void TWndw::CmRuleOps()
{
    if (!MayStartWork())
        return;
    TDlg5 dialog(this, TResId(kRenameOptionsDialog));
    dialog.Execute();
}

JobEndNote* TWndw::EndNote() const
{
    return m_endNote.data();
}

void TWndw::TellEnd(const std::string& text, const char* title)
{
    if (!m_endNote)
        m_endNote = new JobEndNote(GetWidget(), [this] { CmShowResults(); });
    m_endNote->Tell(text, m_resultsPath, title);
}

void TWndw::CmShowResults()
{
    std::string path = m_resultsPath;
    if (path.empty()) {
        std::string dir;
        std::string reason;
        if (ReadWorkingDirectory(&dir, &reason))
            path = dir + "/results.txt";
    }
    if (path.empty() || !FileExistsAt(path)) {
        MessageBox(this, "There is no results file yet" + (path.empty() ? "." : ": " + path),
                   "Show Results", MB_OK);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!QDesktopServices::openUrl(url)) {
        MessageBox(this, "No program of this desktop could show " + path + ".", "Show Results",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

}  // namespace pelrin
