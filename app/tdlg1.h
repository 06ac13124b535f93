#pragma once

// TDlg1: the dialog with which every renaming job begins (template 1). The user types the top
// directory of the tree, or picks any file in it with "Browse", ticks the file types to rename and
// presses "Rename Files". The entry is checked in a fixed order; only an entry that passes every
// check closes the dialog with IDOK, leaving TopDir and typecode in the job state and the file-type
// choice in the settings file (key TypeCode).

#include "engine/jobstate.h"
#include "platform/window/tdialog.h"

#include <array>
#include <string>

class TCheckBox;
class TEdit;

namespace pelrin {

// Check box ids by index: [0] "All files", [1] "mp3 files", [2] "m4a files", [3] "m4p files".
// The same index runs through typecode and the characters of the TypeCode value.
inline constexpr int ID_TypeBox[4] = {101, 109, 106, 107};

class TDlg1 : public TDialog {
public:
    // state receives TopDir and typecode (the program-wide job state unless a test gives its own).
    TDlg1(TWindow* parent, TResId resId, JobState& state = job);
    ~TDlg1() override;

    TCommand Find(int id) override;
    void SetupWindow() override;

private:
    void GetDlgInfo1();  // "Rename Files": check the entry, store the types, close with IDOK
    void CmGenHelp();    // "Help": the "File Type help" box over this dialog
    void CmFileOpen();   // "Browse": the chosen file's directory into the edit box
    void UpdateBox1();   // "All files" clicked: clear the three type boxes
    void UpdateBox2();   // a type box clicked: clear "All files"

    // Shows one of the entry's messages, owned by this dialog.
    void Complain(const std::string& text, const std::string& caption, unsigned flags);

    JobState& m_state;
    TEdit* EBox = nullptr;
    std::array<TCheckBox*, 4> CBox{};
    std::string codeword;  // the TypeCode value as read and as written

    static const TCommandTable<TDlg1> Commands;
};

// The directory that "Browse" puts into the edit box for a chosen file: the file's directory
// without trailing slashes, or "/" for a file in the root directory.
std::string BrowsedDirectory(const std::string& chosenFile);

} // namespace pelrin
