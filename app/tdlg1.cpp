// The directory and file-type dialog: the entry's checks, the check-box interlock, "Browse" and
// "Help".

#include "app/tdlg1.h"

#include "help/tdlg3.h"
#include "platform/window/controls.h"
#include "platform/window/fileopen.h"
#include "platform/window/messagebox.h"
#include "settings/optioncode.h"
#include "settings/profile.h"
#include "util/direntry.h"
#include "util/pathutil.h"

namespace pelrin {

namespace {

constexpr int kEntryId = 102;
constexpr int kHelpButton = 9;
constexpr int kBrowseButton = 104;

// Index of "All files" among the boxes; the three type boxes follow it.
constexpr std::size_t kAllFiles = 0;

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
    // "/" itself becomes empty here; the walk takes an empty top directory for "/".
    StripR(topDir, '/');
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
    // A failed write is not reported: the choice still holds for this job.
    WritePrivateProfileString(kSettingsSection, kTypeCodeKey, codeword, kSettingsFileName);
    CmOk();
}

void TDlg1::CmGenHelp()
{
    TDlg3 box(this, TResId(kFileTypeHelpTemplate));
    box.Execute();
}

void TDlg1::CmFileOpen()
{
    TOpenSaveData fileData(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                           "(All Files(*.*)|*.*|", "", "*");
    TFileOpenDialog dialog(this, fileData);
    const int result = dialog.Execute();
    if (result == IDOK) {
        EBox->SetText(BrowsedDirectory(fileData.FileName));
        return;
    }
    if (result == IDCANCEL && fileData.Error != 0) {
        Complain("Error #" + std::to_string(fileData.Error) + " occurred.", "ERROR",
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

std::string BrowsedDirectory(const std::string& chosenFile)
{
    std::string drive;
    std::string dir;
    SplitPath(chosenFile, &drive, &dir, nullptr, nullptr);
    std::string thisdir = MergePath(drive, dir, "", "");
    StripR(thisdir, '/');
    // A file in the root directory: show "/" rather than an empty entry, which would read as
    // "No Directory Entered". "Rename Files" takes "/" to the same top directory.
    if (thisdir.empty() && !dir.empty())
        thisdir = "/";
    return thisdir;
}

} // namespace pelrin
