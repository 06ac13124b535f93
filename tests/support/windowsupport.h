#pragma once

// Helpers for tests of windows built on the framework: answer modal dialogs and message boxes
// without a user, and stand in for the file-open dialog's user. Nothing else is faked: dialogs run
// their real modal loops and controls are clicked and typed into through Qt events.
//
//   using namespace pelrin::test;
//   ModalScript script;
//   script.Then(Sequence({Type(102, "/tmp/music"), Click(101), Click(IDOK)}))  // the dialog
//         .Then(Click(IDOK));                        // a message box it opens, if any
//   dlg->Execute();
//
// One action runs per modal loop, in order. An action that does not end its dialog leaves it
// running; it may start more work with QTimer. A modal loop that finds no action left is ended
// with Escape (and counted in Unexpected()). Every loop the script answers has a deadline
// (kModalDeadline unless SetDeadline says otherwise): a dialog still open then fails the running
// test with a message naming it, and its loop is ended without an answer, so a test never hangs.
//
// This is test code: it links Qt Test (library pelrin_testsupport, built with the tests).

#include "platform/window/fileopen.h"
#include "platform/window/messagebox.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelrin::test {

using ModalAction = std::function<void(QWidget& modal)>;

// How long a scripted dialog may stay open, from the start of its modal loop. Far longer than any
// scripted dialog needs, far shorter than the test's own time limit.
inline constexpr std::chrono::milliseconds kModalDeadline{10000};

// Gives the modal loop now running for modal a deadline. If it still runs then, the running test
// (Qt Test) fails with a message naming the dialog by its title, overdue (when given) receives
// that message too, and the loop is ended without an answer (EndModalLoop, modal.h), together
// with any loop started inside it, so that the test goes on. Outside a test function the message
// goes to the log. Does nothing when no modal loop runs for modal.
void FailIfStillOpen(QWidget& modal, std::chrono::milliseconds deadline = kModalDeadline,
                     std::function<void(const std::string& message)> overdue = {});

class ModalScript {
public:
    ModalScript();   // installs the modal start hook
    ~ModalScript();  // removes it
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& Then(ModalAction action);
    // The deadline of each loop the script answers, from now on (kModalDeadline by default).
    ModalScript& SetDeadline(std::chrono::milliseconds deadline);

    int Started() const { return m_started; }        // modal loops started so far
    int Unexpected() const { return m_unexpected; }  // of those, loops that found no action
    // Window titles of the modal widgets, in the order they started (UTF-8).
    const std::vector<std::string>& Titles() const { return m_titles; }
    // The failure messages of the dialogs that were still open at their deadline, in order.
    const std::vector<std::string>& Overdue() const { return m_overdue; }

private:
    std::vector<ModalAction> m_actions;
    std::size_t m_next = 0;
    int m_started = 0;
    int m_unexpected = 0;
    std::chrono::milliseconds m_deadline = kModalDeadline;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_overdue;
};

// The control with that id in modal (dialog template controls and frame controls), or nullptr.
QWidget* Control(QWidget& modal, int id);

// Clicks the control with that id as a user would (its state changes and its id is dispatched).
// On a message box, IDOK presses its OK button; on the file-open dialog, IDOK accepts and
// IDCANCEL rejects it. False when there is no such control.
bool ClickControl(QWidget& modal, int id);
// Types text into the edit with that id, one key event per character, at the end of its text.
bool TypeText(QWidget& modal, int id, const std::string& text);
// Sends a key press and release (Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space...)
// to the widget that has the focus in modal, or to modal itself.
void PressKey(QWidget& modal, int key);
// Closes modal as its title bar's close box does.
void CloseBox(QWidget& modal);

// Ready-made actions for ModalScript::Then.
ModalAction Click(int id);
ModalAction Type(int id, const std::string& text);  // types, then leaves the dialog running
ModalAction Key(int key);
ModalAction Close();
// On the real file-open dialog: opens the directory of path, types its name and presses Open
// (a missing file cancels the dialog instead).
ModalAction ChooseFile(const std::string& path);
// Runs several actions in the same modal loop, each after the events of the one before; the rest
// is dropped once the dialog is no longer shown.
ModalAction Sequence(std::vector<ModalAction> actions);

// While it lives, message boxes are not shown: each is recorded and answered with IDOK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<MessageBoxRecord>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    std::vector<MessageBoxRecord> m_boxes;
};

// While it lives, the file-open dialog is not shown: each Execute records its data and gets the
// next outcome (the last one repeats).
class FileChooserStub {
public:
    explicit FileChooserStub(std::vector<FileOpenOutcome> outcomes);
    ~FileChooserStub();
    FileChooserStub(const FileChooserStub&) = delete;
    FileChooserStub& operator=(const FileChooserStub&) = delete;

    const std::vector<TOpenSaveData>& Requests() const { return m_requests; }

private:
    std::vector<FileOpenOutcome> m_outcomes;
    std::vector<TOpenSaveData> m_requests;
};

FileOpenOutcome Chosen(const std::string& path);
FileOpenOutcome Cancelled();
FileOpenOutcome Failed(long error);

}  // namespace pelrin::test
