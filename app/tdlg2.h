#pragma once

// TDlg2: the name-conflict question (template 12, "No name problem"). The renaming rule asks it
// when nothing is left of a file's name once its numerals are removed (errorkey 1), or when the new
// name is already taken in the file's directory (errorkey 2). The user provides another name
// (without extension), skips the file, or leaves the program. The dialog reads the file in
// question from the job state (globdir, gdrv, gdirc, gext) and leaves its answer there
// (ChangeName, newname). It has no close box; Escape ends it without an answer. The check box
// "Skip all remaining questions" (107) is enabled while "Skip Renaming" is chosen; ticked, it
// answers every later question of the job with a skip (DialogConflictQuestion).

#include "engine/job/conflicttexts.h"
#include "engine/job/jobstate.h"
#include "platform/window/tdialog.h"

#include <array>
#include <string>

class TCheckBox;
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

    // Whether the user skipped this file with "Skip all remaining questions" ticked.
    bool SkipRest() const { return m_skipRest; }

private:
    void UpdateBox1();   // "Provide Name" chosen: show the entry and its prompt
    void FocusNameEntry();  // the focus in the name box, its text selected
    void GetDlgInfo2();  // "DoThat!": take the decision
    void CmMyExit();     // "Exit": post the request to end the program

    JobState& m_state;
    TEdit* EBox = nullptr;
    std::array<TStatic*, 2> SBox{};      // [0] the question (101), [1] the prompt (105)
    std::array<TRadioButton*, 2> RBut{};  // [0] "Provide Name" (102), [1] "Skip Renaming" (103)
    TCheckBox* m_skipAll = nullptr;       // "Skip all remaining questions" (107)
    bool m_skipRest = false;

    static const TCommandTable<TDlg2> Commands;
};

// The two texts that TDlg2 shows for the file in question: the question (static 101) and the
// prompt (static 105), built by the engine's ConflictTextsFor. Names are put in as they are; a '&'
// in them is doubled so that the static control shows it instead of taking it for a mnemonic marker.
// taken is the taken name as it is on disk, or empty for the name with its digits as spaces.
ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, std::string_view taken = {});

// The taken name the dialog shows: the real one when either rule option is on; empty (the digits
// shown as spaces, as the program always has) when both are off.
std::string_view ShownTakenName(const JobState& state);

// The renaming rule's question, put to the user through TDlg2, modal over owner. The answer is
// ChangeName true with newname only when the user provided a name that the dialog accepted;
// "Skip Renaming", Escape, "Exit" and a pending request to end the program all leave ChangeName
// false. Once the user skipped with "Skip all remaining questions" ticked, every later question is
// answered with a skip without the dialog.
class DialogConflictQuestion : public ConflictQuestion {
public:
    explicit DialogConflictQuestion(TWindow& owner) : m_owner(&owner) {}
    void Ask(JobState& state) override;
    bool WaitsForUser() const override { return !m_skipRest; }

    // Questions answered with a skip because of "Skip all remaining questions".
    int SkippedUnasked() const { return m_skippedUnasked; }

private:
    TWindow* m_owner;
    bool m_skipRest = false;
    int m_skippedUnasked = 0;
};

} // namespace pelrin
