#pragma once

// TFrameWindow: a top-level window with a title, a menu bar, a small icon and a client area below
// the menu bar, in which child controls sit at pixel positions and Paint draws.
//
// Geometry: Attr holds the outer geometry in pixels (frame included) as the original platform
// gave it. When the window is created it is placed with its outer top-left corner at Attr.X,
// Attr.Y and given the outer size Attr.W x Attr.H; where the desktop's frame is thicker than the
// original platform's (4 px borders, 23 px caption, 20 px menu bar) the window grows so that the
// client area stays at least as large as it was there. See docs/window-framework.md.

#include "platform/window/tdc.h"
#include "platform/window/twindow.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QSize>

#include <string>

class QMainWindow;
class QMenuBar;

// What GetWindowClass fills in: the class name and the client area's background.
struct TWindowClass {
    std::string className;
    QColor background;
};

// The light grey of the original platform's stock brush, RGB 192, 192, 192.
QColor LightGrayBrush();

// The size to give a frame's widget (frame excluded, menu bar included) for the outer geometry in
// attr, given the desktop's frame margins and the menu bar's height (0: no menu): the outer size
// is attr's, unless the client area would then be smaller than the original platform's, in which
// case it grows to that.
QSize FrameWidgetSize(const TWindowAttr& attr, const QMargins& frame, int menuBarHeight);

class TFrameWindow : public TWindow {
public:
    // A top-level frame (parent is nullptr for the program's main window). client and
    // shrinkToClient are accepted for the familiar signature; client windows are not supported
    // and must be nullptr.
    TFrameWindow(TWindow* parent, const std::string& title, TWindow* client = nullptr,
                 bool shrinkToClient = false);
    ~TFrameWindow() override;

    // Position and size in pixels, outer geometry; applied when the window is created.
    TWindowAttr Attr;

    // Attaches the menu registered under menuId; false when there is none. Menu items send their
    // ids to Dispatch.
    bool AssignMenu(TResId menuId);

    // The small icon (window icon): a registered icon resource, or an image.
    bool SetIconSm(TResId iconId);
    void SetIconSm(const QImage& image);

    // Dialog-style keyboard handling: Tab and Shift+Tab move the focus between the focusable
    // controls (the push buttons), Space presses the focused button, Enter presses the focused
    // button or else the default push button.
    void EnableKBHandler();
    bool KBHandlerEnabled() const { return m_kbHandler; }

    // Called for every paint of the client area, after the area was erased with the background.
    // rect is the part to paint (client coordinates). The default draws nothing.
    virtual void Paint(TDC& dc, bool erase, TRect& rect);

    // The class name and class description used when the window is created; overrides may change
    // the background. Defaults: "TFrameWindow" and the palette's window colour.
    virtual std::string GetClassName();
    virtual void GetWindowClass(TWindowClass& windowClass);

    void SetupWindow() override;
    void Show(int cmdShow) override;
    void CloseWindow(int retValue = 0) override;
    QWidget* ClientWidget() const override;

    QMainWindow* FrameWidget() const;
    QMenuBar* MenuBar() const;  // nullptr until a menu is assigned

    // Internal: the client area's paint event calls this; the client DC draws through painter
    // while it runs.
    void PaintClient(QPainter& painter, const QRect& area);
    // Internal: applies Attr to the widget, taking the frame margins into account.
    void ApplyGeometry();

private:
    void ApplyWindowClass();
    void FocusFirstButton();

    QWidget* m_client = nullptr;  // owned by the frame widget
    bool m_kbHandler = false;
    bool m_classApplied = false;
    QColor m_background;
};
