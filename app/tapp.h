#pragma once

// TApp: the application object. Its one own step is to make the main window.

#include "platform/window/tapplication.h"

#include <string>

namespace pelrin {

class TApp : public TApplication {
public:
    using TApplication::TApplication;
    void InitMainWindow() override;
};

// The program's entry: registers the resources, runs the application and returns the code of
// the quit request (0 whichever way the program ends). "pelrin DIR" (one argument besides Qt's
// own options) opens the directory dialog at once, with DIR in its entry.
int OwlMain(int argc, char** argv);

// The folder of "pelrin DIR", made absolute as the directory dialog makes an entry absolute;
// empty when argv holds anything else (no argument, more than one, an option).
std::string FolderArgument(int argc, char** argv);

}  // namespace pelrin
