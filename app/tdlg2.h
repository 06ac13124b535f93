#pragma once

// TDlg2: the name-conflict question (template 12, "No name problem"). The renaming rule asks it
// when nothing is left of a file's name once its numerals are removed (errorkey 1), or when the new
// name is already taken in the file's directory (errorkey 2). The user provides another name
// (without extension), skips the file, or leaves the program. The dialog reads the file in
// question from the job state (globdir, gdrv, gdirc, gext) and leaves its answer there
// (ChangeName, newname). It has no close box; Escape ends it without an answer.

#include "engine/conflicttexts.h"
#include "engine/jobstate.h"
#include "platform/window/tdialog.h"

#include <array>
#include <string>

class TEdit;
class TRadioButton;
class TStatic;

namespace pelrin {

class TDlg2 : public TDialog {
public:
    TDlg2(TWindow* parent, TResId resId, JobState& state = job);
    ~TDlg2() override;

    TCommand Find(int id) override;
    void SetupWindow() override;

private:
    void UpdateBox1();   // "Provide Name" chosen: show the entry and its prompt
    void GetDlgInfo2();  // "DoThat!": take the decision
    void CmMyExit();     // "Exit": post the request to end the program

    JobState& m_state;
    TEdit* EBox = nullptr;
    std::array<TStatic*, 2> SBox{};      // [0] the question (101), [1] the prompt (105)
    std::array<TRadioButton*, 2> RBut{};  // [0] "Provide Name" (102), [1] "Skip Renaming" (103)

    static const TCommandTable<TDlg2> Commands;
};

// The two texts that TDlg2 shows for the file in question: the question (static 101) and the
// prompt (static 105), built by the engine's ConflictTextsFor. Names are put in as they are; a '&'
// in them is doubled so that the static control shows it instead of taking it for a mnemonic marker.
ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir);

// The renaming rule's question, put to the user through TDlg2, modal over owner. The answer is
// ChangeName true with newname only when the user provided a name that the dialog accepted;
// "Skip Renaming", Escape, "Exit" and a pending request to end the program all leave ChangeName
// false.
class DialogConflictQuestion : public ConflictQuestion {
public:
    explicit DialogConflictQuestion(TWindow& owner) : m_owner(&owner) {}
    void Ask(JobState& state) override;

private:
    TWindow* m_owner;
};

} // namespace pelrin
