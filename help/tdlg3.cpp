/*
 * Builds an information box from its template; the dialog base does all the work.
 */
#include "help/tdlg3.h"

namespace pelrin {

TDlg3::TDlg3(TWindow* parent, TResId resId) : TDialog(parent, resId) {}

TDlg3::~TDlg3() = default;

}  // namespace pelrin
