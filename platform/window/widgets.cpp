/*
 * Builds and customises the Qt widgets behind frames, dialogs and template controls.
 * MakeControlWidget turns one ControlTemplate into a widget at its pixel rectangle. It sets the
 * widget's focus policy, id, visibility and enabled state, and routes its clicks to Dispatch.
 * FrameWidget and DialogWidget turn Enter, Escape, Tab and the close box into button presses or
 * IDOK / IDCANCEL commands. EditWidget refuses typing that would overflow a non-scrolling edit.
 * RadioWidget groups radio buttons by group number within one parent, keeps one tab stop per
 * group, moves the choice with the arrow keys, and describes itself to screen readers through
 * RadioAccessible.
 */
#include "platform/window/widgets_p.h"

#include "platform/window/tapplication.h"
#include "platform/window/tdialog.h"
#include "platform/window/text.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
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
    // The focused push button wins even when it is not the default one.
    if (auto* focused = qobject_cast<QPushButton*>(window.focusWidget());
        focused && focused->isVisible() && focused->isEnabled())
        return focused;
    const auto buttons = window.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // The window() check leaves out default buttons of a separate dialog whose widget is
        // parented to this one, since findChildren finds those too.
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
    // A tab stop is reached by both Tab and a click. Without one, a control takes the focus only
    // when clicked.
    return (flags & ctl::TabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

QLabel* MakeStatic(const ControlTemplate& control, QWidget& parent)
{
    auto* label = new QLabel(&parent);
    label->setTextFormat(Qt::PlainText);
    // Wrapping lets a long static text break inside the template's rectangle instead of being cut
    // at its right edge.
    label->setWordWrap(true);
    // The label keeps the template's unprocessed bytes beside the display text, in which the
    // ampersands have already been resolved.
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
    // A missing resource leaves an empty label at the template's rectangle. A found image replaces
    // that rectangle's size with its own and keeps the position.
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

// What screen readers are told about a RadioWidget: a radio button, checked or not, named by its
// text, toggled by its action.
class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        // Checked is read from the button itself, because Qt's default interface for it would
        // describe a check box.
        state.checked = Button().isChecked();
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        // An explicit accessible name takes precedence; otherwise the visible text is used with
        // its mnemonic marker removed.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutMnemonic(Button().text());
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // Both actions click the button, so the group logic in nextCheckState runs and the clicked
        // signal still reaches Dispatch.
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled())
                Button().click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton& Button() const { return *static_cast<QAbstractButton*>(widget()); }

    // "&Provide" reads "Provide", "&&" one '&'.
    static QString WithoutMnemonic(const QString& text)
    {
        // Each '&' that has a character after it is dropped and that character is kept as written.
        // A lone '&' at the end stays, so "A&" reads "A&".
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == '&' && i + 1 < text.size())
                ++i;
            plain += text[i];
        }
        return plain;
    }
};

}  // namespace

QAccessibleInterface* RadioAccessibleFactory(const QString& className, QObject* object)
{
    // Returns nullptr for anything but a RadioWidget, which leaves Qt's own interfaces in place
    // for every other button.
    if (className != QLatin1String("QRadioButton") || !object || !object->isWidgetType())
        return nullptr;
    auto* radio = dynamic_cast<RadioWidget*>(object);
    return radio ? new RadioAccessible(radio) : nullptr;
}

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
    // Only a window without a parent ends the program, and only when the close was accepted.
    if (event->isAccepted() && m_frame.GetParentWindow() == nullptr)
        PostQuitMessage(0);
}

void FrameWidget::keyPressEvent(QKeyEvent* event)
{
    // With the keyboard handling off, or with no button for Enter, the key goes to QMainWindow as
    // usual.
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
    // Only a bare Escape cancels; Escape with a modifier goes to the plain QWidget handler.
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
    // Example: with contents 100 px wide, 96 px are usable. A text 95 px wide fits, because 95
    // plus the 1 px cursor is 96, but a 96 px text does not.
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    constexpr int kInnerMargin = 2;  // QLineEdit keeps this much free on each side
    constexpr int kCursorWidth = 1;
    return fontMetrics().horizontalAdvance(text()) + kCursorWidth <= contents.width() - 2 * kInnerMargin;
}

template <class Base>
void EditWidget::EditKeepingWidth(Base handle)
{
    // An AutoHScroll edit scrolls, so its text length is left unchecked.
    if (m_autoHScroll) {
        handle();
        return;
    }
    const QString before = text();
    const int cursor = cursorPosition();
    handle();
    // Only a change that lengthens the text and no longer fits is undone, restoring the text and
    // the cursor. Deletions and equal-length replacements always stand.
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
    // Composed input-method text goes through the same width check as typed keys.
    EditKeepingWidth([&] { QLineEdit::inputMethodEvent(event); });
}

RadioWidget::RadioWidget(int group, QWidget* parent) : QRadioButton(parent), m_group(group)
{
    // Grouped by hand (see nextCheckState), so Qt's accessible button would call it a check box.
    static const bool accessible = [] {
        QAccessible::installFactory(&RadioAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // Qt's exclusivity groups every button of one parent. Grouping by m_group lets one parent hold
    // several groups.
    setAutoExclusive(false);
    // Each change of checked state moves the group's tab stop to the checked button.
    connect(this, &QAbstractButton::toggled, this, [this] { UpdateTabStops(); });
}

void RadioWidget::SetTabStop(bool tabStop)
{
    m_tabStop = tabStop;
    UpdateTabStops();
}

// Qt calls this on a click. A click always leaves this button checked, even when it already was,
// and unchecks every other button of the same group.
void RadioWidget::nextCheckState()
{
    setChecked(true);
    for (RadioWidget* other : GroupButtons()) {
        if (other != this)
            other->setChecked(false);
    }
}

QList<RadioWidget*> RadioWidget::GroupButtons() const
{
    QList<RadioWidget*> buttons;
    if (!parentWidget())
        return buttons;
    // Only direct children of the same parent with the same group number belong. The list includes
    // this button and follows creation order.
    for (RadioWidget* button : parentWidget()->findChildren<RadioWidget*>(Qt::FindDirectChildrenOnly)) {
        if (button->m_group == m_group)
            buttons << button;
    }
    return buttons;
}

void RadioWidget::UpdateTabStops()
{
    const QList<RadioWidget*> buttons = GroupButtons();
    const auto takes = [](const RadioWidget* b) { return b->m_tabStop && !b->isHidden() && b->isEnabled(); };
    const auto checked = std::find_if(buttons.begin(), buttons.end(),
                                      [&](const RadioWidget* b) { return takes(b) && b->isChecked(); });
    // The tab stop is the checked button that can take it, or else the first one that can. With A
    // (tab stop), B (tab stop, checked) and C (no tab stop), B gets strong focus, A click focus,
    // and C keeps its own policy.
    const auto stop = checked != buttons.end() ? checked : std::find_if(buttons.begin(), buttons.end(), takes);
    for (auto b = buttons.begin(); b != buttons.end(); ++b) {
        if ((*b)->m_tabStop)
            (*b)->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

RadioWidget* RadioWidget::Neighbour(bool forward) const
{
    const QList<RadioWidget*> buttons = GroupButtons();
    const qsizetype count = buttons.size();
    const qsizetype self = buttons.indexOf(const_cast<RadioWidget*>(this));
    for (qsizetype step = 1; step < count; ++step) {
        // Steps around the group and wraps. With 4 buttons and this one at 0, going back first
        // tries index (0 + 3) % 4 = 3. Hidden and disabled buttons are passed over, and nullptr
        // means no other button can be chosen.
        RadioWidget* button = buttons[(self + (forward ? step : count - step)) % count];
        if (!button->isHidden() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void RadioWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // Keypad arrows count as plain arrows; any other modifier, and every other key, goes to
    // QRadioButton.
    if (!arrow || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    // The arrows stay in the group: they choose, they never carry the focus out of it.
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    if (RadioWidget* next = Neighbour(forward)) {
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        next->click();  // after the focus, so that what the click opens may take the focus
    }
}

bool RadioWidget::event(QEvent* event)
{
    const bool handled = QRadioButton::event(event);
    const QEvent::Type type = event->type();
    // Showing, hiding or disabling a button can change which button should hold the tab stop.
    if (type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::EnabledChange)
        UpdateTabStops();
    return handled;
}

void RouteClicks(QWidget& widget, int id, TWindow& commands)
{
    auto* button = qobject_cast<QAbstractButton*>(&widget);
    if (!button)
        return;
    // Only buttons are connected. The clicked signal comes after a check box or radio button has
    // changed its state, and the connection ends when the button is deleted. commands is captured
    // by reference.
    QObject::connect(button, &QAbstractButton::clicked, button, [&commands, id] { commands.Dispatch(id); });
}

QWidget* MakeControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget& parent,
                           TWindow& commands, int group)
{
    // A copy, so that a picture can replace the size with its image's.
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
        // Without auto-default, the focus alone never makes a button the default; Enter is handled
        // by ButtonForEnter.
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
    // Statics, pictures and frames keep Qt's default focus policy.
    if (TakesInput(control.kind))
        widget->setFocusPolicy(FocusFor(control.flags));
    if (auto* radio = dynamic_cast<RadioWidget*>(widget))
        radio->SetTabStop((control.flags & ctl::TabStop) != 0);
    widget->setGeometry(place);
    SetControlId(*widget, control.id);
    // A control starts hidden unless its flags include Visible.
    if (!(control.flags & ctl::Visible))
        widget->setHidden(true);
    if (control.flags & ctl::Disabled)
        widget->setEnabled(false);
    // Statics, pictures, edits and frames are left unconnected, because RouteClicks only acts on
    // buttons.
    RouteClicks(*widget, control.id, commands);
    return widget;
}

}  // namespace platform_detail
