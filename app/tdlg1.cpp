// The directory and file-type dialog: the entry's checks, the check-box interlock, the folder it
// offers, "Browse" and "Help".

#include "app/tdlg1.h"

#include "help/tdlg3.h"
#include "platform/window/controls.h"
#include "platform/window/fileopen.h"
#include "platform/window/messagebox.h"
#include "platform/window/twindow.h"
#include "settings/optioncode.h"
#include "settings/profile.h"
#include "util/direntry.h"
#include "util/pathutil.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

namespace pelrin {

namespace {

constexpr int kEntryId = 102;
constexpr int kHelpButton = 9;
constexpr int kBrowseButton = 104;

// Index of "All files" among the boxes; the three type boxes follow it.
constexpr std::size_t kAllFiles = 0;

// Room for a stored folder: paths are far longer than the 8 characters of the option values.
constexpr int kLongValueSize = 1 << 16;

// The working directory a relative entry is joined to. When it cannot be read, a path that names
// nothing, so that the check of the joined entry fails rather than finding some other folder.
std::string WorkingDirectoryForEntry()
{
    std::string dir;
    std::string reason;
    return ReadWorkingDirectory(&dir, &reason) ? dir : std::string("/nonexistent-working-directory");
}

} // namespace

const TCommandTable<TDlg1> TDlg1::Commands = {
    {IDOK, &TDlg1::GetDlgInfo1},
    {kHelpButton, &TDlg1::CmGenHelp},
    {kBrowseButton, &TDlg1::CmFileOpen},
    {ID_TypeBox[0], &TDlg1::UpdateBox1},
    {ID_TypeBox[1], &TDlg1::UpdateBox2},
    {ID_TypeBox[2], &TDlg1::UpdateBox2},
    {ID_TypeBox[3], &TDlg1::UpdateBox2},
};

TDlg1::TDlg1(TWindow* parent, TResId resId, JobState& state)
    : TDialog(parent, resId), m_state(state)
{
    EBox = new TEdit(this, kEntryId);
    for (std::size_t i = 0; i < CBox.size(); ++i)
        CBox[i] = new TCheckBox(this, ID_TypeBox[i]);
}

TDlg1::~TDlg1() = default;

TCommand TDlg1::Find(int id)
{
    if (TCommand command = Commands.Find(*this, id))
        return command;
    return TDialog::Find(id);
}

// Ticks the boxes that the stored TypeCode value names. The interlock does not act here, so a
// hand-edited value such as 1100 opens with two boxes ticked.
void TDlg1::SetupWindow()
{
    TDialog::SetupWindow();
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "", codeword, kSettingsValueSize,
                            kSettingsFileName);
    const OptionFlags stored = OptionFlagsFromCode(codeword);
    for (std::size_t i = 0; i < CBox.size(); ++i) {
        if (stored[i])
            CBox[i]->Check();
    }

    QDialog* dialog = DialogWidget();
    if (m_forPreview) {
        if (auto* button = qobject_cast<QAbstractButton*>(FindControlWidget(*dialog, IDOK)))
            button->setText(QStringLiteral("Preview"));
    }
    // The folder given on the command line, or else that of the last job while it is there.
    std::string folder = m_prefill;
    if (folder.empty()) {
        GetPrivateProfileString(kSettingsSection, kLastDirKey, "", folder, kLongValueSize,
                                kSettingsFileName);
        std::string reason;
        if (folder.empty() || folder[0] != '/' ||
            CheckDirectory(folder, &reason) != DirectoryCheck::kOpens)
            folder.clear();
    }
    // The entry has the focus, and typing replaces an offered folder.
    if (!folder.empty())
        EBox->SetText(folder);
    if (auto* entry = qobject_cast<QLineEdit*>(FindControlWidget(*dialog, kEntryId))) {
        entry->setFocus(Qt::OtherFocusReason);
        entry->selectAll();
    }
    // Tab runs as the eye does: the entry, Browse, the type boxes, then the buttons.
    const int order[] = {kEntryId, kBrowseButton, ID_TypeBox[0], ID_TypeBox[1], ID_TypeBox[2],
                         ID_TypeBox[3], IDOK, IDCANCEL, kHelpButton};
    QWidget* previous = nullptr;
    for (int id : order) {
        QWidget* control = FindControlWidget(*dialog, id);
        if (previous && control)
            QWidget::setTabOrder(previous, control);
        if (control)
            previous = control;
    }
}

void TDlg1::Complain(const std::string& text, const std::string& caption, unsigned flags)
{
    MessageBox(this, text, caption, flags);
}

// The checks run in this order and the first that fails shows its message and leaves the dialog
// open as it is. TopDir and typecode are rewritten at every press; the job reads them only after
// the dialog closed with IDOK.
void TDlg1::GetDlgInfo1()
{
    // The typed path is kept whole: no field limits its length.
    m_state.TopDir = EBox->GetText();
    for (std::size_t i = 0; i < CBox.size(); ++i)
        m_state.typecode[i] = CBox[i]->GetCheck() == BF_CHECKED;

    const std::string typed = m_state.TopDir;
    if (typed.size() >= 2 && typed[1] == ';') {
        Complain("Semicolon ';' in place of Colon ':' after drive letter!", "Typing Error!",
                 MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (typed.empty()) {
        Complain("No Directory Entered", "Entry Error", MB_OK);
        return;
    }
    // From here on the job, its status, results.txt and the journal see the absolute path, and
    // the entry shows it, so that the user reads what was checked.
    std::string& topDir = m_state.TopDir;
    topDir = AbsoluteEntry(typed, WorkingDirectoryForEntry(), HomeDirectory());
    EBox->SetText(topDir);
    // The root keeps its one '/': the job, results.txt and the journal name it "/".
    StripR(topDir, '/');
    if (topDir.empty())
        topDir = "/";
    // DirExists is wide (any failed creation counts as a directory); the open decides.
    std::string reason;
    const DirectoryCheck check =
        DirExists(topDir) ? CheckDirectory(topDir, &reason) : DirectoryCheck::kMissing;
    if (check != DirectoryCheck::kOpens) {
        std::string text = "The Directory does not seem to exist!";
        if (check == DirectoryCheck::kUnreadable)
            text += "\n" + EBox->GetText() + " cannot be opened: " + reason;
        Complain(text, "Entry Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    codeword = OptionCodeFromFlags(m_state.typecode);
    if (!HasAnyOption(codeword)) {
        Complain("You have not selected the file type to be renamed", "Missing information",
                 MB_OK);
        return;
    }
    // A failed write is not reported: the choice still holds for this job. A folder that the
    // settings file cannot hold (a line break in its name) is simply not offered next time.
    WritePrivateProfileString(kSettingsSection, kTypeCodeKey, codeword, kSettingsFileName);
    WritePrivateProfileString(kSettingsSection, kLastDirKey, EBox->GetText(), kSettingsFileName);
    CmOk();
}

void TDlg1::CmGenHelp()
{
    TDlg3 box(this, TResId(kFileTypeHelpTemplate));
    box.Execute();
}

// The folder chooser opens at the folder in the entry when it names one, else at home; the
// chosen folder replaces the entry's text.
void TDlg1::CmFileOpen()
{
    std::string start = EBox->GetText();
    std::string reason;
    if (start.empty() || start[0] != '/' || CheckDirectory(start, &reason) != DirectoryCheck::kOpens)
        start = HomeDirectory();
    TOpenSaveData folderData(0, "", start);
    TFolderDialog dialog(this, folderData);
    const int result = dialog.Execute();
    if (result == IDOK) {
        EBox->SetText(folderData.FileName);
        return;
    }
    if (result == IDCANCEL && folderData.Error != 0) {
        Complain("Error #" + std::to_string(folderData.Error) + " occurred.", "ERROR",
                 MB_OK | MB_ICONEXCLAMATION);
    }
}

void TDlg1::UpdateBox1()
{
    for (std::size_t i = kAllFiles + 1; i < CBox.size(); ++i)
        CBox[i]->Uncheck();
}

void TDlg1::UpdateBox2()
{
    CBox[kAllFiles]->Uncheck();
}

} // namespace pelrin
