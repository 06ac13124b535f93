// The main window: its controls, menu, command table, setup and command handlers. The picture
// panel (Paint, ShowPic, ClosePic) is in picturepanel.cpp, the Start command in the engine.

#include "app/twndw.h"

#include "app/pictureoption.h"
#include "app/tdlg4.h"
#include "app/tdlg5.h"
#include "engine/jobstate.h"
#include "help/tdlg3.h"
#include "platform/window/controls.h"
#include "platform/window/tapplication.h"
#include "platform/window/tdc.h"
#include "settings/optioncode.h"
#include "settings/profile.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace pelrin {

namespace {

// Resource ids the window uses.
constexpr int kMainMenu = 1;
constexpr int kSmallIcon = 4;
constexpr int kFirstPicture = 5;
constexpr int kPictureOptionsDialog = 20;
constexpr int kRenameOptionsDialog = 22;
constexpr int kStatusWidth = 150;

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
    {ID_Butt[1], &TWndw::CmMyExit},
    {ID_Butt[0], &TWndw::GetDirAndDo},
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
    StatusText[1] = new TStatic(this, ID_Stat[1], "", 10, 170, kStatusWidth, 30,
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
    PostQuitMessage(0);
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
    TDlg4 dialog(this, TResId(kPictureOptionsDialog));
    dialog.Execute();
}

void TWndw::CmRuleOps()
{
    TDlg5 dialog(this, TResId(kRenameOptionsDialog));
    dialog.Execute();
}

}  // namespace pelrin
