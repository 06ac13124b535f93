#pragma once

// Registers the program's resources with the window framework: menu 1, the dialog templates, the
// bitmaps 5 to 15 and the icon groups 3 and 4. Called once at start-up, before any window is made;
// calling it again registers the same entries again.

namespace pelrin {

void RegisterResources();

}  // namespace pelrin
