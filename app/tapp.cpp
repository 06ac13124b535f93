#include "app/tapp.h"

#include "app/twndw.h"
#include "res/resources.h"

namespace pelrin {

void TApp::InitMainWindow()
{
    SetMainWindow(new TWndw(nullptr, "PelRin"));
}

int OwlMain(int argc, char** argv)
{
    RegisterResources();
    TApp app(argc, argv);
    return app.Run();
}

}  // namespace pelrin
