/*
 * Shows a message box through Qt, or passes its contents to the test hook when one is set. Without
 * a hook, the flags choose the buttons (Yes and No, or OK) and the icon of a QMessageBox. The box
 * runs in RunModalLoop, and the button that answered it becomes IDOK, IDYES or IDNO. A loop that
 * ends before the box finishes gives IDNOANSWER.
 */
#include "platform/window/messagebox.h"

#include "platform/window/modal.h"
#include "platform/window/text.h"
#include "platform/window/twindow.h"

#include <QEventLoop>
#include <QMessageBox>

namespace {

MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int MessageBox(TWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    if (Hook())
        return Hook()(MessageBoxRecord{owner, text, caption, flags});

    // The box is parented to the owner's top-level window, not to the owner's own widget.
    QWidget* parent = owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    const bool exclamation = (flags & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION;
    box.setIcon(exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    const bool yesNo = (flags & MB_YESNO) == MB_YESNO;
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        const bool noFirst = (flags & MB_DEFBUTTON2) == MB_DEFBUTTON2;
        box.setDefaultButton(noFirst ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }

    // answered tells a box that finished apart from a loop that was torn down or ended by
    // EndModalLoop; running lets finished end the loop only while it runs.
    bool answered = false;
    QEventLoop* running = nullptr;
    QObject::connect(&box, &QDialog::finished, &box, [&] {
        answered = true;
        if (running)
            running->exit();
    });
    RunModalLoop(box, [&](QEventLoop* loop) { running = loop; });
    if (!answered)
        return IDNOANSWER;
    if (yesNo)
        return box.clickedButton() == box.button(QMessageBox::Yes) ? IDYES : IDNO;
    return IDOK;
}
