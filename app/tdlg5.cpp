/*
 * The rename options dialog, plus the helpers that turn the stored rule flags into the job's
 * options and build the end-of-job hints. When it opens, the dialog loads SavedRuleFlags into its
 * boxes. OK saves the boxes through SaveRuleFlags and closes only when that save succeeds.
 * ReadRuleOptions goes through RuleOptionsFromFlags, and RuleHints starts from UnchosenTypesHint
 * and adds the note on names that begin with '-'.
 */
#include "app/tdlg5.h"

#include "engine/rule/filename.h"
#include "engine/rule/musictypes.h"
#include "engine/job/renamer.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "settings/profile.h"
#include "settings/rulecode.h"

namespace pelrin {

const TCommandTable<TDlg5> TDlg5::Commands = {
    {IDOK, &TDlg5::CmStore},
};

TDlg5::TDlg5(TWindow* parent, TResId resId) : TDialog(parent, resId)
{
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i] = new TCheckBox(this, kRuleOptionIds[i]);
}

void TDlg5::SetupWindow()
{
    TDialog::SetupWindow();
    const RuleFlags flags = SavedRuleFlags();
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->SetCheck(flags[i] ? BF_CHECKED : BF_UNCHECKED);
}

TCommand TDlg5::Find(int id)
{
    if (TCommand command = Commands.Find(*this, id))
        return command;
    return TDialog::Find(id);
}

void TDlg5::CmStore()
{
    RuleFlags flags{};
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        flags[i] = m_boxes[i]->GetCheck() == BF_CHECKED;
    // On a failed save the message names the settings file and the dialog stays open, so the boxes
    // keep the user's choice.
    if (!SaveRuleFlags(flags)) {
        MessageBox(this,
                   "The rename options could not be stored in " + SettingsFilePath() +
                       ".\nThe options stay as they were.",
                   "Rename Options", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CmOk();
}

std::string UnchosenTypesHint(const JobState& state, const Renamer& renamer)
{
    std::string hints;
    const std::string unchosen =
        UnchosenMusicNote(state.nexamined, state.typecode, state.rule.otherMusic, renamer.OtherTypesFound(),
                          "choose them in the directory dialog, or Options, Rename Options for the "
                          "other music types");
    if (!unchosen.empty()) {
        hints.append("\n").append(unchosen);
        // The note's first character sits at index 1, after the '\n'. Shifting it by 'A' - 'a'
        // makes it uppercase, which holds only when it is a lowercase ASCII letter.
        hints[1] = static_cast<char>(hints[1] - 'a' + 'A');
        hints.push_back('.');
    }
    return hints;
}

std::string RuleHints(const JobState& state, const Renamer& renamer)
{
    std::string hints = UnchosenTypesHint(state, renamer);
    // The note comes only while separators are off, and its second example is passed empty when
    // the renamer has none.
    if (renamer.DashNames() > 0 && !state.rule.separators) {
        const std::string& better = renamer.FirstDashNameWithSeparators();
        std::string note = DashNamesNote(renamer.DashNames(), false, "'" + renamer.FirstDashName() + "'",
                                         better.empty() ? std::string() : "'" + better + "'",
                                         "\"Also remove '-', '.' or '_' after the number\"");
        hints.append("\n").append(note).push_back('.');
    }
    return hints;
}

void ReadRuleOptions(JobState& state)
{
    state.rule = RuleOptionsFromFlags(SavedRuleFlags());
}

RuleOptions RuleOptionsFromFlags(const RuleFlags& flags)
{
    RuleOptions rule;
    rule.separators = flags[kRuleSeparators];
    rule.keepTitleNumbers = flags[kRuleKeepTitleNumbers];
    // set() turns on every bit of otherMusic, so this one flag covers every other music type at
    // once.
    if (flags[kRuleOtherMusic])
        rule.otherMusic.set();
    rule.playlists = flags[kRulePlaylists];
    return rule;
}

}  // namespace pelrin
