#include "platform/window/modal.h"

#include "platform/window/tapplication.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

ModalStartHook& Hook()
{
    static ModalStartHook hook;
    return hook;
}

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
    widget.show();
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
    loop.exec(QEventLoop::DialogExec);
    onLoop(nullptr);
    widget.hide();
    return !QuitRequestPending();
}
