#pragma once

// TWindow: the base of every window, dialog and control. A TWindow owns the Qt widget that shows
// it and its child TWindows:
// - A window made with `new X(parent, ...)` belongs to its parent and is deleted with it (controls,
//   dialogs opened from a window). A window that is destroyed earlier (a dialog on the stack, or
//   one deleted by its opener) leaves its parent's list at once, so either way is safe.
// - The widgets follow Qt's parent ownership; TWindow only tracks its own widget (a QPointer) and
//   deletes it when it created it.
// Commands: every menu item, button and control click arrives as an integer id through Dispatch,
// which looks it up with the virtual Find (command tables, commandtable.h).

#include "platform/window/commandtable.h"
#include "platform/window/tresid.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QPainter;
class TApplication;

// Window position and size in pixels; for a frame window the outer geometry on screen.
struct TWindowAttr {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    int Id = 0;
};

class TWindow {
public:
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // The command lookup: the handler bound to id, or an empty TCommand. Overrides search their
    // own table first, then return their base class's Find. TWindow's own table is empty.
    virtual TCommand Find(int id);

    // Routes command id exactly as a click or menu choice does: runs the handler that Find gives.
    // Returns false (and does nothing) when no table binds id. Public so that tests can send
    // commands.
    bool Dispatch(int id);

    // Called once, when the window and its child controls exist and before it is first shown.
    // Overrides call their base class's SetupWindow first. TWindow's does nothing.
    virtual void SetupWindow();

    // Makes sure SetupWindow has run (once); Show and TDialog::Execute call it.
    void Create();
    bool IsSetUp() const { return m_setUp; }

    // SW_SHOW / SW_SHOWNORMAL shows the window, SW_HIDE hides it (creating it first if needed).
    virtual void Show(int cmdShow);
    // The window's own visible flag (not whether its parents are on screen).
    bool IsWindowVisible() const;

    // Ends the window's work. A dialog ends its modal run with retValue; other windows hide.
    virtual void CloseWindow(int retValue = 0);

    // Asks for the client area to be painted again. Qt erases before every paint, so erase=false
    // repaints over the background all the same.
    void Invalidate(bool erase = true);
    // Paints the whole window at once (frame widget, menu bar, client area, controls) without
    // handling any event. For code that goes on working without handling events after a window
    // over this one has closed: the window system's request to paint the uncovered part waits in
    // the queue until events are handled, and until then the screen keeps showing the closed
    // window's image there.
    void UpdateWindow();

    // The control with that id among this window's controls (template controls included):
    // ChildWithId gives its TWindow object (nullptr when none was made for it), ChildWidget the
    // widget itself (nullptr when there is no such control).
    TWindow* ChildWithId(int id) const;
    QWidget* ChildWidget(int id) const;
    // Shows or hides the control with that id; false when there is no such control.
    bool ShowChild(int id, bool show);

    TWindow* GetParentWindow() const { return m_parent; }
    int GetId() const { return m_id; }
    TApplication* GetApplication() const;

    // The widget that shows this window (the frame or dialog itself, or the control's widget).
    QWidget* GetWidget() const { return m_widget; }
    // The widget that holds child controls and is painted: the frame's client area below the
    // menu bar, or the dialog itself. The same as GetWidget() for controls.
    virtual QWidget* ClientWidget() const { return m_widget; }

    // Window title (frames and dialogs), UTF-8.
    void SetCaption(const std::string& title);
    std::string GetCaption() const;

    // The painter of the client-area paint in progress, or nullptr (TClientDC draws through it).
    QPainter* CurrentPainter() const { return m_currentPainter; }

protected:
    explicit TWindow(TWindow* parent, int id = 0);

    // Makes widget the one that shows this window; with owns, TWindow deletes it when destroyed.
    void AttachWidget(QWidget* widget, bool owns);
    void SetCurrentPainter(QPainter* painter) { m_currentPainter = painter; }

private:
    TWindow* m_parent = nullptr;
    int m_id = 0;
    QPointer<QWidget> m_widget;
    bool m_ownsWidget = false;
    bool m_setUp = false;
    QPainter* m_currentPainter = nullptr;
    std::vector<TWindow*> m_children;  // owned: deleted by ~TWindow; leave on their own destruction
};

// Control ids live on the widgets, so that template controls without a TWindow object can still be
// found by id.
void SetControlId(QWidget& widget, int id);
// The control id of widget, or 0 when it has none.
int ControlIdOf(const QWidget& widget);
// The first widget below root (depth first, in creation order) whose control id is id, or nullptr.
QWidget* FindControlWidget(const QWidget& root, int id);
// The TWindow that widget shows (a frame, a dialog or a control object), or nullptr.
TWindow* WindowOfWidget(const QWidget& widget);
