#include "app/workpump.h"

#include "platform/window/tapplication.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace pelrin {

namespace {

std::chrono::milliseconds g_interval = WorkPump::kInterval;

} // namespace

WorkPump::WorkPump(JobStop& stop) : m_stop(stop), m_thread(QThread::currentThread()) {}

void WorkPump::SetIntervalForTesting(std::chrono::milliseconds interval)
{
    g_interval = interval;
}

void WorkPump::StopOnQuit() const
{
    if (QuitRequestPending())
        m_stop.Request(StopCause::kExit);
}

void WorkPump::Pump() const
{
    StopOnQuit();
    const auto now = std::chrono::steady_clock::now();
    if (now < m_next)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_next = std::chrono::steady_clock::now() + g_interval;
    // Exit, the close box or a question's "Exit" may have been handled just now.
    StopOnQuit();
}

bool WorkPump::AwaitEvents(std::chrono::milliseconds most)
{
    StopOnQuit();
    // The timer ends the wait when nothing else does; Wake or any event ends it sooner.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(most);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_next = std::chrono::steady_clock::now() + g_interval;
    StopOnQuit();
    return true;
}

void WorkPump::Wake()
{
    // Thread-safe, and kept until the next wait when the loop is not waiting now.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_thread))
        dispatcher->wakeUp();
}

} // namespace pelrin
