#pragma once

// TDlg5: the rename options dialog (template 22). Four check boxes choose how the rule treats the
// number in front of a name, whether music files of the other types are renamed too and whether
// playlists and files named like the track follow; OK stores them as RuleCode in the settings file, Cancel changes
// nothing. The window's job, the preview and pelrin-cli read RuleCode when they start.

#include "engine/job/jobstate.h"
#include "platform/window/tdialog.h"
#include "settings/rulecode.h"

#include <array>
#include <string>

class TCheckBox;

namespace pelrin {

// Control ids of the four check boxes, in the order of RuleCode.
inline constexpr int kRuleOptionIds[4] = {101, 102, 103, 104};

class TDlg5 : public TDialog {
public:
    TDlg5(TWindow* parent, TResId resId);

    void SetupWindow() override;
    TCommand Find(int id) override;

private:
    void CmStore();   // OK: stores the four options and closes, or says why they were not stored

    std::array<TCheckBox*, 4> m_boxes{};   // owned by the dialog

    static const TCommandTable<TDlg5> Commands;
};

// Puts the rule's options saved as RuleCode into state (all off but playlists when none are saved).
void ReadRuleOptions(JobState& state);

class Renamer;

// What the user may want to choose differently after a job by renamer: music files of types not
// chosen when none of the chosen ones was found (UnchosenTypesHint), new names that begin with '-'
// while separators are off. Each note on a line of its own begun with '\n'; empty when there is
// nothing to say.
std::string UnchosenTypesHint(const JobState& state, const Renamer& renamer);
std::string RuleHints(const JobState& state, const Renamer& renamer);

// The rule's options that flags (in the order of RuleCode) turn on: the third one turns on every
// other music type, the fourth has playlists and files named like the track follow the renames.
RuleOptions RuleOptionsFromFlags(const RuleFlags& flags);

}  // namespace pelrin
