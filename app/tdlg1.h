#pragma once

// TDlg1: the dialog with which every renaming job begins (template 1). The user types the top
// directory of the tree, or chooses it with "Browse", ticks the file types to rename and presses
// "Rename Files" ("Preview" when it opens for a preview). The entry offers the folder of the last
// job while that folder is still there (key LastDir). The entry is checked in a fixed order; only an entry that passes every
// check closes the dialog with IDOK, leaving TopDir and typecode in the job state and the file-type
// choice in the settings file (key TypeCode).

#include "engine/job/jobstate.h"
#include "platform/window/tdialog.h"

#include <array>
#include <string>

class TCheckBox;
class TEdit;

namespace pelrin {

// Check box ids by index: [0] "All files", [1] "mp3 files", [2] "m4a files", [3] "m4p files".
// The same index runs through typecode and the characters of the TypeCode value.
inline constexpr int ID_TypeBox[4] = {101, 109, 106, 107};

// The settings key of the folder of the last job that the dialog accepted (section PelRin).
inline constexpr char kLastDirKey[] = "LastDir";

class TDlg1 : public TDialog {
public:
    // state receives TopDir and typecode (the program-wide job state unless a test gives its own).
    TDlg1(TWindow* parent, TResId resId, JobState& state = job);
    ~TDlg1() override;

    TCommand Find(int id) override;
    void SetupWindow() override;

    // Before Execute: the dialog opens for a preview, its default button reads "Preview".
    void ForPreview() { m_forPreview = true; }
    // Before Execute: the entry opens with dir (the folder given on the command line) rather
    // than with the folder of the last job.
    void Prefill(const std::string& dir) { m_prefill = dir; }

private:
    void GetDlgInfo1();  // "Rename Files": check the entry, store the types, close with IDOK
    void CmGenHelp();    // "Help": the "File Type help" box over this dialog
    void CmFileOpen();   // "Browse": the folder chosen in the folder chooser into the edit box
    void UpdateBox1();   // "All files" clicked: clear the three type boxes
    void UpdateBox2();   // a type box clicked: clear "All files"

    // Shows one of the entry's messages, owned by this dialog.
    void Complain(const std::string& text, const std::string& caption, unsigned flags);

    JobState& m_state;
    TEdit* EBox = nullptr;
    std::array<TCheckBox*, 4> CBox{};
    std::string codeword;  // the TypeCode value as read and as written
    bool m_forPreview = false;
    std::string m_prefill;

    static const TCommandTable<TDlg1> Commands;
};

} // namespace pelrin
