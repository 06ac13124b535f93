#pragma once

// What the window tests share: a settings folder of their own, the program's resources, and the
// main window shown as the program shows it.

#include "app/twndw.h"
#include "res/resources.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace pelrin::test {

// A temporary settings folder ($XDG_CONFIG_HOME) for the whole test program, with the program's
// resources registered. The real ~/.config is never touched.
class WindowTestSettings {
public:
    // False when the temporary folder could not be made.
    bool Prepare()
    {
        if (!m_config.isValid())
            return false;
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        RegisterResources();
        return true;
    }

    QString Folder() const { return m_config.path(); }
    QString SettingsFile() const { return m_config.filePath("KESTREL.INI"); }

private:
    QTemporaryDir m_config;
};

inline std::unique_ptr<TWndw> ShowMainWindow()
{
    auto window = std::make_unique<TWndw>(nullptr, "PelRin");
    window->Show(SW_SHOW);
    return window;
}

} // namespace pelrin::test
