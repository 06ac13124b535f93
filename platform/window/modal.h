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

// The innermost modal loop running for widget now, or nullptr. It lives as long as it runs.
QEventLoop* RunningModalLoop(const QWidget& widget);
// The modal loop started last among those running now (the one handling events), or nullptr.
QEventLoop* InnermostModalLoop();

// Ends the innermost modal loop running for widget, and every modal loop started inside it,
// without an answer: Execute and MessageBox return IDNOANSWER, as for a loop that a quit request
// tore down, but nothing stays pending. For tests, which must not wait for ever on a dialog that
// their script left open. False when no modal loop runs for widget.
bool EndModalLoop(const QWidget& widget);
