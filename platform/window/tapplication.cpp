#include "platform/window/tapplication.h"

#include <QApplication>
#include <QEvent>

namespace {

TApplication* g_current = nullptr;
bool g_quitPending = false;
int g_quitCode = 0;
std::function<void()> g_quitHook;

// QApplication keeps a reference to argc for its whole life.
int g_defaultArgc = 1;
char g_defaultProgram[] = "pelrin";
char* g_defaultArgv[] = {g_defaultProgram, nullptr};

}  // namespace

TApplication::TApplication() : TApplication(g_defaultArgc, g_defaultArgv) {}

TApplication::TApplication(int& argc, char** argv)
{
    if (!QApplication::instance())
        m_ownApplication = std::make_unique<QApplication>(argc, argv);
    // The main window's close posts the quit request itself; Qt must not quit on its own when a
    // dialog happens to be the last window that closes.
    QApplication::setQuitOnLastWindowClosed(false);
    g_current = this;
}

TApplication::~TApplication()
{
    m_mainWindow.reset();  // the main window goes before the QApplication we may own
    if (g_current == this)
        g_current = nullptr;
}

int TApplication::Run()
{
    InitMainWindow();
    if (m_mainWindow)
        m_mainWindow->Show(SW_SHOW);
    // A quit posted before the main loop starts would be forgotten by QApplication::exec, which
    // starts by clearing Qt's own quit state.
    const int code = g_quitPending ? g_quitCode : QApplication::exec();
    g_quitPending = false;
    return code;
}

void TApplication::InitMainWindow()
{
    SetMainWindow(new TFrameWindow(nullptr, std::string()));
}

void TApplication::SetMainWindow(TFrameWindow* window)
{
    m_mainWindow.reset(window);
}

void TApplication::PumpWaitingMessages()
{
    ::PumpWaitingMessages();
}

TApplication* TApplication::Current()
{
    return g_current;
}

void PostQuitMessage(int exitCode)
{
    g_quitPending = true;
    g_quitCode = exitCode;
    QCoreApplication::exit(exitCode);
    if (g_quitHook)
        g_quitHook();
}

void SetQuitRequestHook(std::function<void()> hook)
{
    g_quitHook = std::move(hook);
}

bool QuitRequestPending()
{
    return g_quitPending;
}

namespace {

// Counts the events delivered to any object of the application while it lives.
class EventCounter : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    long Take()
    {
        const long seen = m_seen;
        m_seen = 0;
        return seen;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++m_seen;
        return false;
    }

private:
    long m_seen = 0;
};

// A source that never runs dry (a timer of zero interval that keeps running) would keep the pump
// going for ever; after this many passes it returns all the same.
constexpr int kMostPumpPasses = 1000;

}  // namespace

void PumpWaitingMessages()
{
    if (g_quitPending || !QCoreApplication::instance())
        return;
    // One pass of processEvents handles what was waiting when it began; events posted while it
    // runs (a repaint that a closing dialog made due, the next step of a chain of queued calls)
    // wait for the next pass. So passes follow one another until one finds nothing to handle.
    EventCounter counter;
    for (int pass = 0; pass < kMostPumpPasses && !g_quitPending; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (counter.Take() == 0)
            return;
    }
}
