// A small program run by test_window_quit: each scenario posts the quit request somewhere and
// prints, line by line, what the framework did; its exit code is what Run returned.

#include "platform/window/messagebox.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "platform/window/tdialog.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int kTemplate = 1;

void Say(const char* format, int value)
{
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

// The main window runs start once the main loop runs; a late timer shows whether the loop went on.
class Frame : public TFrameWindow {
public:
    Frame(std::function<void(Frame&)> start, bool quitInSetup)
        : TFrameWindow(nullptr, "quit"), m_start(std::move(start)), m_quitInSetup(quitInSetup)
    {
    }
    void SetupWindow() override
    {
        TFrameWindow::SetupWindow();
        if (m_quitInSetup)
            PostQuitMessage(4);
        QTimer::singleShot(0, GetWidget(), [this] { m_start(*this); });
        QTimer::singleShot(500, GetWidget(), [] { Say("late timer ran", 0); });
    }

private:
    std::function<void(Frame&)> m_start;
    bool m_quitInSetup;
};

class App : public TApplication {
public:
    App(int& argc, char** argv, std::function<void(Frame&)> start, bool quitInSetup = false)
        : TApplication(argc, argv), m_start(std::move(start)), m_quitInSetup(quitInSetup)
    {
    }
    void InitMainWindow() override { SetMainWindow(new Frame(m_start, m_quitInSetup)); }

private:
    std::function<void(Frame&)> m_start;
    bool m_quitInSetup;
};

// Dialog A opens dialog B from inside its modal loop; B posts the quit request. Then, still inside
// A's command, every further modal loop and the pump must return at once.
void Nested(Frame& frame)
{
    int depth = 0;
    SetModalStartHook([&depth](QWidget&) {
        ++depth;
        if (depth == 1) {
            TDialog b(nullptr, kTemplate);
            SetModalStartHook([](QWidget&) {
                Say("B shown", 0);
                PostQuitMessage(0);
            });
            Say("B=%d", b.Execute());
            SetModalStartHook([](QWidget&) { Say("shown while quit pending", 0); });
            TDialog c(nullptr, kTemplate);
            Say("C=%d", c.Execute());
            Say("box=%d", MessageBox(nullptr, "text", "caption", MB_OK));
            bool pumped = false;
            QTimer::singleShot(0, [&pumped] { pumped = true; });
            PumpWaitingMessages();
            Say("pump handled events=%d", pumped);
            QEventLoop raw;
            QTimer::singleShot(2000, &raw, [&raw] { raw.exit(5); });
            Say("raw Qt loop=%d", raw.exec());
        }
    });
    auto* a = new TDialog(&frame, kTemplate);
    Say("A=%d", a->Execute());
    Say("quit pending=%d", QuitRequestPending());
}

// The pump goes on pass after pass only while no quit request is pending: A posts the request
// and queues B; C was waiting beside A and is handled in the same pass; B, for a later pass, is not.
void PumpMeetsQuit(Frame& frame)
{
    QWidget* window = frame.GetWidget();
    static bool a = false, b = false, c = false;
    QMetaObject::invokeMethod(window, [window] {
        a = true;
        PostQuitMessage(0);
        QMetaObject::invokeMethod(window, [] { b = true; }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(window, [] { c = true; }, Qt::QueuedConnection);
    PumpWaitingMessages();
    Say("A=%d", a);
    Say("B=%d", b);
    Say("C=%d", c);
}

}  // namespace

int main(int argc, char** argv)
{
    // Nothing here may hang a test: give up loudly after 20 seconds.
    QTimer* watchdog = nullptr;
    const char* scenario = argc > 1 ? argv[1] : "";
    std::function<void(Frame&)> start;
    bool quitInSetup = false;
    if (std::strcmp(scenario, "nested") == 0) {
        start = Nested;
    } else if (std::strcmp(scenario, "exit-code") == 0) {
        start = [](Frame&) { PostQuitMessage(7); };
    } else if (std::strcmp(scenario, "close") == 0) {
        start = [](Frame& frame) { frame.GetWidget()->close(); };
    } else if (std::strcmp(scenario, "pump-quit") == 0) {
        start = PumpMeetsQuit;
    } else if (std::strcmp(scenario, "before-loop") == 0) {
        start = [](Frame&) { Say("start ran", 0); };
        quitInSetup = true;
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    App app(argc, argv, start, quitInSetup);
    RegisterDialogTemplate({.id = kTemplate, .caption = "Question", .cx = 100, .cy = 50,
                            .controls = {{IDOK, ControlKind::PushButton, "OK", 5, 30, 40, 14,
                                          ctl::Visible | ctl::TabStop}}});
    watchdog = new QTimer;
    QObject::connect(watchdog, &QTimer::timeout, [] { std::_Exit(3); });
    watchdog->start(20000);
    const int code = app.Run();
    Say("run=%d", code);
    delete watchdog;
    return code;
}
