#pragma once

// What the window tests share: a settings folder of their own, the program's resources, and the
// main window shown as the program shows it.

#include "app/twndw.h"
#include "res/resources.h"
#include "support/testhome.h"

#include <QDir>
#include <QtGlobal>

#include <memory>

namespace pelrin::test {

// The settings folder of the test program's temporary home (support/testhome.h), emptied when
// the tests begin, with the program's resources registered. The real ~/.config is never touched.
class WindowTestSettings {
public:
    // False when the settings folder is not there.
    bool Prepare()
    {
        FreshHome();
        RegisterResources();
        return QDir(Folder()).exists();
    }

    QString Folder() const { return QString::fromStdString(ConfigHome()); }
    QString SettingsFile() const { return QDir(Folder()).filePath("KESTREL.INI"); }
};

inline std::unique_ptr<TWndw> ShowMainWindow()
{
    auto window = std::make_unique<TWndw>(nullptr, "PelRin");
    window->Show(SW_SHOW);
    return window;
}

} // namespace pelrin::test
