// Runs the whole program and leaves it one way, chosen by argv[1], as a user would:
//   button  clicks the "Exit" button          menu     chooses File, "Exit"
//   keys    Tab to "Exit", then Space          caption  closes the window from its caption
//   empty   chooses the empty menu-bar item first, then clicks "Exit"
// It prints "left by MODE" once the action ran and returns what the program's entry returns.
//   folder DIR  runs "pelrin DIR": prints the title of the first dialog and its entry's text as
//               "TITLE|ENTRY", then ends the program.
// Should the program not end, it stops itself with code 3 after 20 seconds.

#include "app/tapp.h"
#include "app/twndw.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QAction* MenuAction(QMenuBar& bar, int id)
{
    for (QAction* top : bar.actions()) {
        if (top->data().toInt() == id && !top->menu())
            return top;
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->data().toInt() == id && !item->isSeparator())
                return item;
        }
    }
    return nullptr;
}

bool Leave(pelrin::TWndw& window, const std::string& mode)
{
    QMainWindow& frame = *window.FrameWidget();
    if (mode == "button") {
        window.Butt[1]->Button()->click();
    } else if (mode == "menu") {
        QAction* exit = MenuAction(*window.MenuBar(), pelrin::CM_MYEXIT);
        if (!exit)
            return false;
        exit->trigger();
    } else if (mode == "keys") {
        if (!QTest::qWaitForWindowActive(&frame))
            return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != window.Butt[1]->Button())
            return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else if (mode == "caption") {
        frame.close();
    } else if (mode == "empty") {
        QAction* empty = MenuAction(*window.MenuBar(), pelrin::CM_EMPTYITEM);
        if (!empty)
            return false;
        empty->trigger();
        window.Butt[1]->Button()->click();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    QTimer::singleShot(20000, [] { std::_Exit(3); });

    if (mode == "folder" && argc > 2) {
        SetModalStartHook([](QWidget& modal) {
            auto* entry = modal.findChild<QLineEdit*>();
            std::printf("%s|%s\n", qPrintable(modal.windowTitle()),
                        entry ? qPrintable(entry->text()) : "<no entry>");
            std::fflush(stdout);
            PostQuitMessage(0);
        });
        char* program[] = {argv[0], argv[2], nullptr};
        return pelrin::OwlMain(2, program);
    }

    QTimer::singleShot(0, [mode] {
        auto* window = dynamic_cast<pelrin::TWndw*>(TApplication::Current()->GetMainWindow());
        if (!window || !Leave(*window, mode)) {
            std::fprintf(stderr, "could not leave by %s\n", mode.c_str());
            std::_Exit(4);
        }
        std::printf("left by %s\n", mode.c_str());
        std::fflush(stdout);
    });
    // The program itself gets no argument: the mode is the probe's.
    return pelrin::OwlMain(1, argv);
}
