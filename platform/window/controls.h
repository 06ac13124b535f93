#pragma once

// Controls addressed by id. Each control class can be made two ways:
// (a) at pixel positions in a frame window's client area: new TButton(this, 90, "Start", 120,
//     165, 55, 20, true); the control makes its widget and sends its id to the frame's Dispatch
//     when clicked;
// (b) bound by id to a control of a dialog's template: new TEdit(this, 102); the dialog already
//     made the widget (and routes its clicks); the object gives typed access to it.
// Either way the object belongs to its parent window and is deleted with it; code never deletes
// a control.
// Texts are std::string holding bytes, UTF-8 for display (text.h).

#include "platform/window/resources.h"
#include "platform/window/twindow.h"


#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;

class TControl : public TWindow {
public:
    // Enabled state of the control.
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;

protected:
    // Bound to the template control id of parent; warns when parent has no such control.
    TControl(TWindow* parent, int id);
    // Made by the control itself: widget is placed at x, y, w, h in parent's client area.
    TControl(TWindow* parent, int id, QWidget* widget, int x, int y, int w, int h);
};

// Static text. Shows "&&" as one '&' (text.h StaticDisplayText), wraps at word boundaries.
class TStatic : public TControl {
public:
    // Bound to a template control; textLimit is accepted for the familiar signature (0: none).
    TStatic(TWindow* parent, int resourceId, unsigned textLimit = 0);
    // At pixels in parent's client area: left-aligned, wrapping text, no border. flags: ctl::...
    // (ctl::Visible is honoured; Group and TabStop have no effect on a static).
    TStatic(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
            unsigned flags = ctl::Visible);

    // Sets the text. So that the text is seen promptly even while the program works without
    // handling events, the control is repainted at once, at most every 100 ms; the normal
    // update that follows shows the last text in any case.
    void SetText(const std::string& text);
    // The text as last set (bytes, "&&" not reduced).
    std::string GetText() const;

    QLabel* Label() const;

private:
    std::string m_text;
};

// Push button. A click sends its id to its window's Dispatch.
class TButton : public TControl {
public:
    TButton(TWindow* parent, int resourceId);
    // At pixels in parent's client area; isDefault makes it the default push button. flags:
    // ctl::Visible, ctl::TabStop (without it the button takes no keyboard focus).
    TButton(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
            bool isDefault = false, unsigned flags = ctl::Visible | ctl::TabStop);

    QAbstractButton* Button() const;
};

// Single-line edit. Text in and out is bytes: what is typed comes back encoded with
// QFile::encodeName.
class TEdit : public TControl {
public:
    // textLimit: the most characters it takes (0: no limit).
    TEdit(TWindow* parent, int resourceId, unsigned textLimit = 0);

    std::string GetText() const;
    void SetText(const std::string& text);

    QLineEdit* LineEdit() const;
};

// Check box (automatic: a click toggles it, then its id is sent to Dispatch).
class TCheckBox : public TControl {
public:
    TCheckBox(TWindow* parent, int resourceId);

    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    unsigned GetCheck() const;  // BF_CHECKED or BF_UNCHECKED
    void SetCheck(unsigned state);
    void Toggle();

    QAbstractButton* Button() const;
};

// Radio button (automatic: a click checks it and clears the other radio buttons of its group,
// then its id is sent to Dispatch). Check/SetCheck set this button alone and leave the others as
// they are, so several can be checked when code checks them.
class TRadioButton : public TCheckBox {
public:
    TRadioButton(TWindow* parent, int resourceId);
};
