#pragma once

// The main window's resources as tables: menu 1, the picture options dialog (template 20), the rename
// options dialog (template 22) and the
// information boxes (templates 16 to 19 and 21). RegisterResources registers them; tests compare
// the windows built from them with these tables.

#include "platform/window/resources.h"

#include <vector>

namespace pelrin {

// Menu 1: File, Options, an empty plain item (18873, no handler) and Help.
MenuTemplate MainMenuTemplate();

// Template 20, "Picture options".
DialogTemplate PictureOptionsTemplate();

// Template 22, "Rename options".
DialogTemplate RenameOptionsTemplate();

// Templates 16 (About), 17 (General Help), 18 (Directory Selection), 19 (Some notes) and 21
// (File Type help).
std::vector<DialogTemplate> InformationBoxTemplates();

}  // namespace pelrin
