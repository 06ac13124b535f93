#include "platform/window/widgets_p.h"

#include "platform/window/tapplication.h"
#include "platform/window/tdialog.h"
#include "platform/window/text.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <limits>

namespace platform_detail {

namespace {

constexpr char kRawTextProperty[] = "pelrinRawText";

bool IsEnterKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// The focused push button inside window, or else its visible default push button, or nullptr.
QPushButton* ButtonForEnter(QWidget& window)
{
    if (auto* focused = qobject_cast<QPushButton*>(window.focusWidget());
        focused && focused->isVisible() && focused->isEnabled())
        return focused;
    const auto buttons = window.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isDefault() && button->isVisible() && button->isEnabled() && button->window() == &window)
            return button;
    }
    return nullptr;
}

// Buttons, edits, check boxes and radio buttons take the focus; statics, pictures and frames do not.
bool TakesInput(ControlKind kind)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::Edit:
    case ControlKind::CheckBox:
    case ControlKind::CheckBoxLeftText:
    case ControlKind::AutoRadioButton:
        return true;
    default:
        return false;
    }
}

Qt::FocusPolicy FocusFor(unsigned flags)
{
    return (flags & ctl::TabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

QLabel* MakeStatic(const ControlTemplate& control, QWidget& parent)
{
    auto* label = new QLabel(&parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty(kRawTextProperty, QByteArray::fromStdString(control.text));
    label->setText(StaticDisplayText(control.text));
    const bool centred = control.kind == ControlKind::StaticCentre
        || control.kind == ControlKind::StaticCentreSunken;
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    if (control.kind == ControlKind::StaticCentreSunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    } else if (control.kind == ControlKind::StaticLeftBordered) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
    }
    return label;
}

// Icons and bitmaps show at their own size; the template gives only the position.
QLabel* MakePicture(const ControlTemplate& control, QWidget& parent, QRect& pixels)
{
    auto* label = new QLabel(&parent);
    const QImage image = control.kind == ControlKind::Icon ? LoadIconResource(control.resource)
                                                           : LoadBitmapResource(control.resource);
    if (image.isNull()) {
        qWarning("window framework: control %d names resource %d, which is not registered",
                 control.id, control.resource);
        return label;
    }
    label->setPixmap(QPixmap::fromImage(image));
    pixels.setSize(image.size());
    return label;
}

}  // namespace

ClientArea::ClientArea(TFrameWindow& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {}

void ClientArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_frame.PaintClient(painter, event->rect());
}

FrameWidget::FrameWidget(TFrameWindow& frame) : m_frame(frame) {}

void FrameWidget::closeEvent(QCloseEvent* event)
{
    // Closing the main window from its caption ends the program, with exit code 0.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_frame.GetParentWindow() == nullptr)
        PostQuitMessage(0);
}

void FrameWidget::keyPressEvent(QKeyEvent* event)
{
    if (m_frame.KBHandlerEnabled() && IsEnterKey(*event)) {
        if (QPushButton* button = ButtonForEnter(*this)) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool FrameWidget::focusNextPrevChild(bool next)
{
    // Tab moves between controls only with the dialog-style keyboard handling switched on.
    return m_frame.KBHandlerEnabled() && QMainWindow::focusNextPrevChild(next);
}

bool FrameWidget::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager's frame is known only once it has framed the window: when its margins
    // first show, set the geometry once more so that the outer size is right. Only once, so that
    // later moves, resizes and maximizing stay the user's.
    if (!m_marginsKnown && (event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        if (outer != inner) {
            m_marginsKnown = true;
            m_frame.ApplyGeometry();
        }
    }
    return handled;
}

DialogWidget::DialogWidget(TDialog& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog) {}

void DialogWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_dialog.Dispatch(IDCANCEL);
        return;
    }
    if (IsEnterKey(*event)) {
        if (QPushButton* button = ButtonForEnter(*this))
            button->click();
        else
            m_dialog.Dispatch(IDOK);
        return;
    }
    QWidget::keyPressEvent(event);  // not QDialog's: it would end the dialog its own way
}

void DialogWidget::closeEvent(QCloseEvent* event)
{
    // The close box asks the dialog to cancel; whether it ends is up to its command table.
    event->ignore();
    m_dialog.Dispatch(IDCANCEL);
}

EditWidget::EditWidget(bool autoHScroll, QWidget* parent)
    : QLineEdit(parent), m_autoHScroll(autoHScroll)
{
    // Qt's own default cuts the text at 32767 characters without a word; an edit takes text of
    // any length unless its TEdit gives a limit.
    setMaxLength(std::numeric_limits<int>::max());
}

bool EditWidget::TextFits() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    constexpr int kInnerMargin = 2;  // QLineEdit keeps this much free on each side
    constexpr int kCursorWidth = 1;
    return fontMetrics().horizontalAdvance(text()) + kCursorWidth <= contents.width() - 2 * kInnerMargin;
}

template <class Base>
void EditWidget::EditKeepingWidth(Base handle)
{
    if (m_autoHScroll) {
        handle();
        return;
    }
    const QString before = text();
    const int cursor = cursorPosition();
    handle();
    if (text() != before && text().size() > before.size() && !TextFits()) {
        setText(before);
        setCursorPosition(cursor);
    }
}

void EditWidget::keyPressEvent(QKeyEvent* event)
{
    EditKeepingWidth([&] { QLineEdit::keyPressEvent(event); });
}

void EditWidget::inputMethodEvent(QInputMethodEvent* event)
{
    EditKeepingWidth([&] { QLineEdit::inputMethodEvent(event); });
}

RadioWidget::RadioWidget(int group, QWidget* parent) : QRadioButton(parent), m_group(group)
{
    setAutoExclusive(false);
}

void RadioWidget::nextCheckState()
{
    setChecked(true);
    if (!parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<RadioWidget*>(Qt::FindDirectChildrenOnly);
    for (RadioWidget* other : siblings) {
        if (other != this && other->m_group == m_group)
            other->setChecked(false);
    }
}

void RouteClicks(QWidget& widget, int id, TWindow& commands)
{
    auto* button = qobject_cast<QAbstractButton*>(&widget);
    if (!button)
        return;
    QObject::connect(button, &QAbstractButton::clicked, button, [&commands, id] { commands.Dispatch(id); });
}

QWidget* MakeControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget& parent,
                           TWindow& commands, int group)
{
    QRect place = pixels;
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::StaticLeft:
    case ControlKind::StaticCentre:
    case ControlKind::StaticCentreSunken:
    case ControlKind::StaticLeftBordered:
        widget = MakeStatic(control, parent);
        break;
    case ControlKind::Icon:
    case ControlKind::Bitmap:
        widget = MakePicture(control, parent, place);
        break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(ToQString(control.text), &parent);
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        widget = button;
        break;
    }
    case ControlKind::Edit:
        widget = new EditWidget((control.flags & ctl::AutoHScroll) != 0, &parent);
        static_cast<EditWidget*>(widget)->setText(ToQString(control.text));
        break;
    case ControlKind::CheckBox:
    case ControlKind::CheckBoxLeftText: {
        auto* box = new QCheckBox(ToQString(control.text), &parent);
        if (control.kind == ControlKind::CheckBoxLeftText)
            box->setLayoutDirection(Qt::RightToLeft);
        widget = box;
        break;
    }
    case ControlKind::AutoRadioButton:
        widget = new RadioWidget(group, &parent);
        static_cast<RadioWidget*>(widget)->setText(ToQString(control.text));
        break;
    case ControlKind::EtchedFrame: {
        auto* frame = new QFrame(&parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        widget = frame;
        break;
    }
    }
    if (TakesInput(control.kind))
        widget->setFocusPolicy(FocusFor(control.flags));
    widget->setGeometry(place);
    SetControlId(*widget, control.id);
    if (!(control.flags & ctl::Visible))
        widget->setHidden(true);
    if (control.flags & ctl::Disabled)
        widget->setEnabled(false);
    RouteClicks(*widget, control.id, commands);
    return widget;
}

}  // namespace platform_detail
