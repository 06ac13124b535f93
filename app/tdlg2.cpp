// The name-conflict dialog and the conflict question that runs it for the renaming rule.

#include "app/tdlg2.h"

#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/tapplication.h"
#include "util/pathutil.h"

#include <QLabel>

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

// A file name as a static control shows it: '&' alone would be taken for a mnemonic marker.
std::string Shown(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        out.push_back(c);
        if (c == '&')
            out.push_back('&');
    }
    return out;
}

} // namespace

ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir)
{
    return ConflictTextsFor(errorkey, globdir, &Shown);
}

namespace {

// The question and the prompt have the room of their templates; a long path wraps and the end of
// the text falls below the control's lower edge. When more than half a line is lost that way, the
// whole text is the control's tool tip. (A last line that loses only the tails of its letters, as
// it did on the desktop these templates were made for, still reads.)
void OfferWholeTextWhenCut(TStatic& text)
{
    QLabel* label = text.Label();
    const int overflow = label->heightForWidth(label->width()) - label->height();
    const bool cut = overflow > label->fontMetrics().lineSpacing() / 2;
    label->setToolTip(cut ? label->text() : QString());
}

} // namespace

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
    const ConflictTexts texts = ConflictTextsFor(m_state.errorkey, m_state.globdir);
    SBox[0]->SetText(texts.question);
    SBox[1]->SetText(texts.prompt);
    OfferWholeTextWhenCut(*SBox[0]);
    OfferWholeTextWhenCut(*SBox[1]);
    EBox->Show(SW_HIDE);
    SBox[1]->Show(SW_HIDE);
    RBut[1]->Check();
}

// From here on the dialog offers only a name ("DoThat!") or "Exit".
void TDlg2::UpdateBox1()
{
    EBox->Show(SW_SHOW);
    SBox[1]->Show(SW_SHOW);
    RBut[1]->Show(SW_HIDE);
    m_skipAll->Uncheck();
    m_skipAll->EnableWindow(false);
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
        return;
    }
    m_state.ChangeName = true;
    CloseWindow(IDOK);
}

// The dialog's modal loop meets the request and ends without an answer; so does every later
// question of the job, and the program ends once the job is over.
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
