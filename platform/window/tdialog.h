#pragma once

// TDialog: a modal dialog built from a registered dialog template (resources.h). The constructor
// builds the dialog and all its template controls at once, so a derived constructor can bind
// control objects to them by id (`EBox = new TEdit(this, 102);`). Execute runs it modally:
// SetupWindow runs first (once), then the dialog is shown at its template position relative to
// the top-left corner of the parent's client area, and a modal loop runs until CloseWindow.
//
// How a dialog ends, and what Execute returns:
// - IDOK (1) / IDCANCEL (2) from CmOk / CmCancel; any value given to CloseWindow.
// - The Escape key and the close box send IDCANCEL through Dispatch (so a table entry for 2, or
//   an override of CmCancel, decides); TDialog's own table ends the dialog with IDCANCEL.
// - Enter presses the focused push button; elsewhere the default push button, or, when there is
//   none, sends IDOK through Dispatch.
// - A pending quit request (PostQuitMessage) ends the modal loop at once without an answer, and a
//   dialog executed while one is pending ends at once without being shown: Execute returns
//   IDNOANSWER (0), which is neither IDOK nor IDCANCEL.
// Every control click sends the control's id to Dispatch; check boxes and radio buttons do so
// after they have changed their state.
// A dialog larger than its screen's free area shows its controls in a scroll area as large as that
// area allows (ScrollArea()), so that a long text scrolls and the dialog's frame stays on screen.

#include "platform/window/resources.h"
#include "platform/window/twindow.h"

class QDialog;
class QScrollArea;

class TDialog : public TWindow {
public:
    // parent may be nullptr (a dialog of its own). A template that is not registered gives an
    // empty dialog (and a warning).
    TDialog(TWindow* parent, TResId templateId);
    ~TDialog() override;

    // Runs the dialog modally and returns how it ended (see above).
    int Execute();

    // TDialog's command table: IDOK -> CmOk, IDCANCEL -> CmCancel.
    TCommand Find(int id) override;

    virtual void CmOk();      // CloseWindow(IDOK)
    virtual void CmCancel();  // CloseWindow(IDCANCEL)

    // Ends the modal run with retValue and hides the dialog.
    void CloseWindow(int retValue = IDOK) override;

    void SetupWindow() override;

    // True while Execute's modal loop runs.
    bool IsRunning() const { return m_running; }
    // The template the dialog was built from, or nullptr.
    const DialogTemplate* Template() const { return m_template; }
    QDialog* DialogWidget() const;
    // The scroll area that holds the controls of a dialog too large for its screen, or nullptr.
    QScrollArea* ScrollArea() const { return m_scroll; }

private:
    void BuildFromTemplate();
    void PlaceOverParent();
    void ScrollWhenTooLarge();

    const DialogTemplate* m_template = nullptr;
    int m_result = IDNOANSWER;
    bool m_running = false;
    bool m_closed = false;
    class QEventLoop* m_loop = nullptr;
    QScrollArea* m_scroll = nullptr;  // a child of the dialog widget, made when needed
};
