#include "platform/window/modal.h"

#include "platform/window/fitscreen.h"
#include "platform/window/tapplication.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

ModalStartHook& Hook()
{
    static ModalStartHook hook;
    return hook;
}

// The modal loops running now, outermost first.
struct RunningLoop {
    const QWidget* widget;
    QEventLoop* loop;
};
std::vector<RunningLoop>& Running()
{
    static std::vector<RunningLoop> running;
    return running;
}

// Keeps loop on the list of running loops while it lives.
class RunningEntry {
public:
    RunningEntry(const QWidget& widget, QEventLoop& loop) : m_loop(&loop)
    {
        Running().push_back({&widget, &loop});
    }
    ~RunningEntry()
    {
        auto& running = Running();
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [this](const RunningLoop& entry) { return entry.loop == m_loop; }),
                      running.end());
    }
    RunningEntry(const RunningEntry&) = delete;
    RunningEntry& operator=(const RunningEntry&) = delete;

private:
    QEventLoop* m_loop;
};

}  // namespace

void SetModalStartHook(ModalStartHook hook)
{
    Hook() = std::move(hook);
}

bool RunModalLoop(QWidget& widget, const std::function<void(QEventLoop*)>& onLoop)
{
    if (QuitRequestPending())
        return false;
    widget.setWindowModality(Qt::ApplicationModal);
    // No dialog opens larger than the screen's free area or past its edge.
    FitInsideScreen(widget);
    widget.show();
    FitInsideScreen(widget);
    QEventLoop loop;
    onLoop(&loop);
    if (Hook()) {
        // From inside the loop, so that whatever the hook does to end the dialog ends this loop.
        QPointer<QWidget> guard(&widget);
        QTimer::singleShot(0, &loop, [guard] {
            const ModalStartHook hook = Hook();  // a copy: the hook may replace itself
            if (guard && hook)
                hook(*guard);
        });
    }
    {
        RunningEntry entry(widget, loop);
        loop.exec(QEventLoop::DialogExec);
    }
    onLoop(nullptr);
    widget.hide();
    return !QuitRequestPending();
}

QEventLoop* RunningModalLoop(const QWidget& widget)
{
    const auto& running = Running();
    for (auto entry = running.rbegin(); entry != running.rend(); ++entry) {
        if (entry->widget == &widget)
            return entry->loop;
    }
    return nullptr;
}

QEventLoop* InnermostModalLoop()
{
    const auto& running = Running();
    return running.empty() ? nullptr : running.back().loop;
}

bool EndModalLoop(const QWidget& widget)
{
    const auto& running = Running();
    for (std::size_t i = running.size(); i-- > 0;) {
        if (running[i].widget != &widget)
            continue;
        // The loops started inside it first: each returns when control comes back to it.
        for (std::size_t j = running.size(); j-- > i;)
            running[j].loop->exit();
        return true;
    }
    return false;
}
