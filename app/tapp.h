#pragma once

// TApp: the application object. Its one own step is to make the main window.

#include "platform/window/tapplication.h"

namespace pelrin {

class TApp : public TApplication {
public:
    using TApplication::TApplication;
    void InitMainWindow() override;
};

// The program's entry: registers the resources, runs the application and returns the code of
// the quit request (0 whichever way the program ends). The arguments are not used.
int OwlMain(int argc, char** argv);

}  // namespace pelrin
