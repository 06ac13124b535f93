// The name-conflict dialog and the conflict question that runs it for the renaming rule.

#include "app/tdlg2.h"

#include "app/questionfit.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/tapplication.h"
#include "platform/window/text.h"
#include "util/namedisplay.h"
#include "util/pathutil.h"

#include <QLabel>
#include <QLineEdit>

namespace pelrin {

namespace {

constexpr int kConflictDialog = 12;
constexpr int kNameEntry = 104;
constexpr int kQuestionText = 101;
constexpr int kPromptText = 105;
constexpr int kProvideName = 102;
constexpr int kSkipRenaming = 103;
constexpr int kExitButton = 106;
constexpr int kSkipAll = 107;

// A file name as a static control shows it: on one line (DisplayName), and with '&' doubled, which
// alone would be taken for a mnemonic marker.
std::string Shown(const std::string& name)
{
    std::string out;
    for (const char c : DisplayName(name)) {
        out.push_back(c);
        if (c == '&')
            out.push_back('&');
    }
    return out;
}

} // namespace

ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, std::string_view taken)
{
    return ConflictTextsFor(errorkey, globdir, &Shown, NameQuotes::kInText, taken);
}

std::string_view ShownTakenName(const JobState& state)
{
    const bool ruleOptions = state.rule.separators || state.rule.keepTitleNumbers;
    return ruleOptions ? TakenNameOf(state) : std::string_view();
}

const TCommandTable<TDlg2> TDlg2::Commands = {
    {kProvideName, &TDlg2::UpdateBox1},
    {IDOK, &TDlg2::GetDlgInfo2},
    {kExitButton, &TDlg2::CmMyExit},
};

TDlg2::TDlg2(TWindow* parent, TResId resId, JobState& state)
    : TDialog(parent, resId), m_state(state)
{
    EBox = new TEdit(this, kNameEntry);
    SBox[0] = new TStatic(this, kQuestionText);
    SBox[1] = new TStatic(this, kPromptText);
    RBut[0] = new TRadioButton(this, kProvideName);
    RBut[1] = new TRadioButton(this, kSkipRenaming);
    m_skipAll = new TCheckBox(this, kSkipAll);
}

TDlg2::~TDlg2() = default;

TCommand TDlg2::Find(int id)
{
    if (TCommand command = Commands.Find(*this, id))
        return command;
    return TDialog::Find(id);
}

void TDlg2::SetupWindow()
{
    TDialog::SetupWindow();
    // The path's folder is shortened in the middle so that the file's name and the question fit;
    // the whole text stays the tool tip and the accessible name.
    QLabel& question = *SBox[0]->Label();
    const bool taken = m_state.errorkey != kNoNameLeft;
    const std::string shownPath =
        FittedPath(m_state.globdir, taken ? QStringLiteral("Trying to rename '") : QString(),
                   taken ? QStringLiteral("'") : QString(), question.fontMetrics(),
                   question.width());
    const std::string_view takenName = ShownTakenName(m_state);
    const ConflictTexts whole = ConflictTextsFor(m_state.errorkey, m_state.globdir, takenName);
    const ConflictTexts texts = ConflictTextsFor(m_state.errorkey, shownPath, takenName);
    SBox[0]->SetText(texts.question);
    SBox[1]->SetText(texts.prompt);
    for (std::size_t i = 0; i < SBox.size(); ++i) {
        OfferWholeText(*SBox[i]->Label(),
                       StaticDisplayText(i == 0 ? whole.question : whole.prompt));
        // A name too long for its lines wraps, and the dialog grows to show it whole.
        GrowToFit(*SBox[i]->Label());
    }
    EBox->Show(SW_HIDE);
    SBox[1]->Show(SW_HIDE);
    RBut[1]->Check();
}

// From here on the dialog offers only a name ("DoThat!") or "Exit". The focus goes to the name box;
// Tab from there goes to "DoThat!" and Shift+Tab back to the choices: a user who tabs either way
// and types or presses Space must never press "Exit".
void TDlg2::UpdateBox1()
{
    EBox->Show(SW_SHOW);
    SBox[1]->Show(SW_SHOW);
    RBut[1]->Show(SW_HIDE);
    m_skipAll->Uncheck();
    m_skipAll->EnableWindow(false);
    QLineEdit* entry = EBox->LineEdit();
    // With "Skip Renaming" gone, the way to skip the file is told where the user types.
    entry->setToolTip(QStringLiteral("Escape skips this file: it keeps its name."));
    QWidget::setTabOrder(RBut[0]->GetWidget(), entry);
    if (QWidget* doThat = ChildWidget(IDOK))
        QWidget::setTabOrder(entry, doThat);
    FocusNameEntry();
}

void TDlg2::FocusNameEntry()
{
    QLineEdit* entry = EBox->LineEdit();
    entry->setFocus(Qt::OtherFocusReason);
    entry->selectAll();
}

void TDlg2::GetDlgInfo2()
{
    if (RBut[0]->GetCheck() != BF_CHECKED) {
        m_state.ChangeName = false;
        m_skipRest = m_skipAll->GetCheck() == BF_CHECKED;
        CloseWindow(IDOK);
        return;
    }

    m_state.newname = EBox->GetText();
    const std::string unusable = UnusableNameReason(m_state.newname, m_state.gext);
    if (!unusable.empty()) {
        m_state.ChangeName = false;
        MessageBox(this, unusable, "Entry Error", MB_OK | MB_ICONEXCLAMATION);
        FocusNameEntry();
        return;
    }
    // While a job asks, the name is looked up in the file's open directory, so that a directory
    // of any path length is checked.
    const bool taken = m_state.gdirfd >= 0
                           ? FileExistsAt(m_state.gdirfd, m_state.newname + m_state.gext)
                           : FileExists(m_state.gdrv, m_state.gdirc, m_state.newname, m_state.gext);
    if (taken) {
        m_state.ChangeName = false;
        MessageBox(this, m_state.newname + " already exists in this diretory", "Name Duplication",
                   MB_OK);
        FocusNameEntry();
        return;
    }
    m_state.ChangeName = true;
    CloseWindow(IDOK);
}

// The dialog's modal loop meets the request and ends without an answer; the job stops before its
// next file, and the program ends once the job has closed its files.
void TDlg2::CmMyExit()
{
    PostQuitMessage(0);
}

void DialogConflictQuestion::Ask(JobState& state)
{
    // Only an accepted name sets ChangeName again; every other way out leaves the file alone.
    state.ChangeName = false;
    if (m_skipRest) {
        ++m_skippedUnasked;
        return;
    }
    TDlg2 dialog(m_owner, TResId(kConflictDialog), state);
    if (dialog.Execute() != IDOK)
        state.ChangeName = false;
    else
        m_skipRest = dialog.SkipRest();
    // The walk goes on without handling events, so the main window would keep the dialog's image
    // where the dialog stood; it is painted again now, without handling any input.
    m_owner->UpdateWindow();
}

} // namespace pelrin
