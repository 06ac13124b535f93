#include "app/tapp.h"

#include "app/twndw.h"
#include "res/resources.h"

#include <QGuiApplication>

namespace pelrin {

void TApp::InitMainWindow()
{
    SetMainWindow(new TWndw(nullptr, "PelRin"));
}

int OwlMain(int argc, char** argv)
{
    // Lets the desktop match the window with the installed pelrin.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("pelrin"));
    RegisterResources();
    TApp app(argc, argv);
    return app.Run();
}

}  // namespace pelrin
