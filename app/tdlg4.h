#pragma once

// TDlg4: the picture options dialog (template 20). Four radio buttons choose what the main window
// shows at the end of a job; OK records the choice in piccode/picword and stores it as PicCode in
// the settings file, Cancel changes nothing. The "Help" button (id 9) has no action.

#include "platform/window/tdialog.h"

#include <array>

class TRadioButton;

namespace pelrin {

// Control ids of the four options, in the order of piccode.
inline constexpr int kPictureOptionIds[4] = {101, 102, 103, 104};

class TDlg4 : public TDialog {
public:
    TDlg4(TWindow* parent, TResId resId);

    void SetupWindow() override;
    TCommand Find(int id) override;

    // The OK handler: records and stores the selection, or asks for one.
    void GetDlgInfo3();

    // RBut[i] is the radio button with id 101 + i; owned by the dialog.
    std::array<TRadioButton*, 4> RBut{};

private:
    static const TCommandTable<TDlg4> Commands;
};

}  // namespace pelrin
