#include "app/tapp.h"

#include "app/twndw.h"
#include "res/resources.h"

#include "util/direntry.h"
#include "util/pathutil.h"

#include <QGuiApplication>
#include <QTimer>

namespace pelrin {

std::string FolderArgument(int argc, char** argv)
{
    // Exactly one argument, and no option: "pelrin DIR", as the desktop's "Open With" gives it.
    if (argc != 2 || argv[1] == nullptr || argv[1][0] == '\0' || argv[1][0] == '-')
        return {};
    std::string workingDir;
    std::string reason;
    if (!ReadWorkingDirectory(&workingDir, &reason))
        workingDir = "/";
    return AbsoluteEntry(argv[1], workingDir, HomeDirectory());
}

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
    // Qt has taken its own options out of argv by now.
    const std::string folder = FolderArgument(argc, argv);
    if (!folder.empty()) {
        // Once the window is up: the directory dialog, with the folder in its entry.
        QTimer::singleShot(0, [folder] {
            auto* window = dynamic_cast<TWndw*>(TApplication::Current()->GetMainWindow());
            if (!window)
                return;
            window->OpenWithFolder(folder);
            window->Dispatch(CM_START);
        });
    }
    return app.Run();
}

}  // namespace pelrin
