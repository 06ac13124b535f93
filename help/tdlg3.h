#pragma once

// TDlg3: an information box (General Help, Directory Selection, Some notes, File Type help,
// About). The template holds only texts, icons, a picture and the "Close" button (id 2, the
// cancel id), so Close, Escape and the close box all end the box through the dialog's own
// table; nothing is read or changed.

#include "platform/window/tdialog.h"

namespace pelrin {

// Templates of the information boxes.
inline constexpr int kAboutTemplate = 16;
inline constexpr int kGeneralHelpTemplate = 17;
inline constexpr int kDirectoryHelpTemplate = 18;
inline constexpr int kNotesTemplate = 19;
inline constexpr int kFileTypeHelpTemplate = 21;

class TDlg3 : public TDialog {
public:
    TDlg3(TWindow* parent, TResId resId);
    ~TDlg3() override;
};

}  // namespace pelrin
