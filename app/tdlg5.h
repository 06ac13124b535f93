#pragma once

// TDlg5: the rename options dialog (template 22). Two check boxes choose how the rule treats the
// number in front of a name; OK stores them as RuleCode in the settings file, Cancel changes
// nothing. The window's job, the preview and pelrin-cli read RuleCode when they start.

#include "engine/jobstate.h"
#include "platform/window/tdialog.h"

#include <array>

class TCheckBox;

namespace pelrin {

// Control ids of the two check boxes, in the order of RuleCode.
inline constexpr int kRuleOptionIds[2] = {101, 102};

class TDlg5 : public TDialog {
public:
    TDlg5(TWindow* parent, TResId resId);

    void SetupWindow() override;
    TCommand Find(int id) override;

private:
    void CmStore();   // OK: stores the two options and closes, or says why they were not stored

    std::array<TCheckBox*, 2> m_boxes{};   // owned by the dialog

    static const TCommandTable<TDlg5> Commands;
};

// Puts the rule's options saved as RuleCode into state (both off when none are saved).
void ReadRuleOptions(JobState& state);

}  // namespace pelrin
