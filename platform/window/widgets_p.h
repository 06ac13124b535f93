#pragma once

// Internal: the Qt widgets behind frames, dialogs and controls. Not for use outside the framework.

#include "platform/window/resources.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>

class QAccessibleInterface;
class TDialog;
class TFrameWindow;
class TWindow;

namespace platform_detail {

// The frame's client area: fills itself with the frame's background, then lets the frame paint.
class ClientArea : public QWidget {
public:
    ClientArea(TFrameWindow& frame, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TFrameWindow& m_frame;
};

class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(TFrameWindow& frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    TFrameWindow& m_frame;
    bool m_marginsKnown = false;
};

// Escape, Enter and the close box become commands of the dialog.
class DialogWidget : public QDialog {
public:
    DialogWidget(TDialog& dialog, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TDialog& m_dialog;
};

// An edit that, without horizontal scrolling, refuses keystrokes that would make its text wider
// than the box.
class EditWidget : public QLineEdit {
public:
    EditWidget(bool autoHScroll, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool TextFits() const;
    template <class Base>
    void EditKeepingWidth(Base handle);

    bool m_autoHScroll;
};

// An automatic radio button: a click checks it and clears the others of its group. The group is
// one stop of Tab: of its buttons that are tab stops, only the checked one takes Tab (the first
// shown one while none is checked). The arrow keys move through the group's shown buttons, round
// from the last to the first, and choose the one they reach as a click does. Screen readers are
// told it is a radio button.
class RadioWidget : public QRadioButton {
public:
    RadioWidget(int group, QWidget* parent);
    int Group() const { return m_group; }
    // Whether the template made the button a tab stop; the group then decides when it takes Tab.
    void SetTabStop(bool tabStop);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The buttons of this button's group, in the template's order.
    QList<RadioWidget*> GroupButtons() const;
    // Gives Tab to the group's one stop.
    void UpdateTabStops();
    // The next shown, enabled button of the group after (forward) or before this one, round the
    // group's ends; nullptr when there is none but this one.
    RadioWidget* Neighbour(bool forward) const;

    int m_group;
    bool m_tabStop = false;
};

// The accessible interface of a RadioWidget, for QAccessible::installFactory.
QAccessibleInterface* RadioAccessibleFactory(const QString& className, QObject* object);

// Makes the widget for one control. pixels is where it goes in parent; commands is the window
// whose Dispatch receives the control's clicks; group numbers the radio-button group.
QWidget* MakeControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget& parent,
                           TWindow& commands, int group);

// Sends the button's id to commands' Dispatch when it is clicked.
void RouteClicks(QWidget& widget, int id, TWindow& commands);

}  // namespace platform_detail
