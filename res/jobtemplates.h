#pragma once

// The dialog templates of the renaming job's two dialogs (1: directory and file types, 12: name
// conflict).

namespace pelrin {

void RegisterJobDialogTemplates();

}  // namespace pelrin
