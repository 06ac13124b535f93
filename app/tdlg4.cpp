/*
 * The picture options dialog keeps one radio button for each id in kPictureOptionIds. When it
 * opens, it selects the buttons whose piccode flag is on. OK copies the selection back into
 * piccode and picword, then writes picword as PicCode to the settings file before closing.
 */
#include "app/tdlg4.h"

#include "app/pictureoption.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "settings/optioncode.h"
#include "settings/profile.h"

namespace pelrin {

const TCommandTable<TDlg4> TDlg4::Commands = {
    {IDOK, &TDlg4::GetDlgInfo3},
};

TDlg4::TDlg4(TWindow* parent, TResId resId) : TDialog(parent, resId)
{
    for (std::size_t i = 0; i < RBut.size(); ++i)
        RBut[i] = new TRadioButton(this, kPictureOptionIds[i]);
}

void TDlg4::SetupWindow()
{
    TDialog::SetupWindow();
    // Select every option that is on; with none on, the dialog opens with nothing selected.
    for (std::size_t i = 0; i < RBut.size(); ++i) {
        if (piccode[i])
            RBut[i]->Check();
    }
}

TCommand TDlg4::Find(int id)
{
    if (TCommand command = Commands.Find(*this, id))
        return command;
    return TDialog::Find(id);
}

void TDlg4::GetDlgInfo3()
{
    for (std::size_t i = 0; i < RBut.size(); ++i)
        piccode[i] = RBut[i]->GetCheck() == BF_CHECKED;
    picword = OptionCodeFromFlags(piccode);

    // With nothing selected the message shows and the dialog stays open, but piccode and picword
    // already hold the empty choice.
    if (!HasAnyOption(picword)) {
        MessageBox(this, "You have not selected a Picture Option", "Missing data", MB_OK);
        return;
    }
    WritePrivateProfileString(kSettingsSection, kPicCodeKey, picword, kSettingsFileName);
    CmOk();
}

}  // namespace pelrin
