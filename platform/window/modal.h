#pragma once

// The one modal loop that dialogs, message boxes and the file-open dialog run in, and the test
// hook that runs code inside it.

#include <QWidget>

#include <functional>

class QEventLoop;

// Called inside every modal loop as soon as it runs (from the loop's first event), with the modal
// widget: a TDialog's QDialog, a message box, or the file-open dialog. Tests use it to answer
// dialogs so that they never wait for a user. Empty to remove.
using ModalStartHook = std::function<void(QWidget& modal)>;
void SetModalStartHook(ModalStartHook hook);

// Shows widget application-modal and runs a local event loop until loop->exit() is called by
// whoever answers it, or a quit request tears the loop down. While a quit request is pending it
// returns at once without showing the widget. Returns true when the loop ended by exit() rather
// than by a quit request. The widget is hidden again before it returns. onLoop receives the
// running loop (so that the answer can end it) and nullptr when the loop is over.
bool RunModalLoop(QWidget& widget, const std::function<void(QEventLoop*)>& onLoop);
