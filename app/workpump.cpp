#include "app/workpump.h"

#include "platform/window/tapplication.h"

#include <QCoreApplication>

namespace pelrin {

void WorkPump::Pump() const
{
    if (QuitRequestPending())
        m_stop.Request(StopCause::kExit);
    const auto now = std::chrono::steady_clock::now();
    if (now < m_next)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_next = std::chrono::steady_clock::now() + kInterval;
    // Exit, the close box or a question's "Exit" may have been handled just now.
    if (QuitRequestPending())
        m_stop.Request(StopCause::kExit);
}

} // namespace pelrin
