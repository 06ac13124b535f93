/*
 * Wraps the widgets of id-addressed controls: each object either takes the widget its parent
 * already made for a template id or has one made at pixel positions, attaches it, and then reads
 * and writes its state through a qobject_cast to the Qt class it expects. When there is no widget,
 * or it is of another class, the setters do nothing and the getters give empty text, unchecked or
 * disabled. TStatic keeps its own copy of the raw text and also stores it on the widget as a
 * property, so that a static bound to a template widget can read back bytes the shown text no
 * longer holds.
 */
#include "platform/window/controls.h"

#include "platform/window/text.h"
#include "platform/window/widgets_p.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Name of the widget property that holds a static's text as bytes, before StaticDisplayText
// reduces "&&" to "&".
constexpr char kRawTextProperty[] = "pelrinRawText";

QWidget* TemplateControl(TWindow* parent, int id)
{
    // A null parent, or one with no child of this id, gives a null widget; the control object
    // still exists, and its accessors then do nothing.
    QWidget* widget = parent ? parent->ChildWidget(id) : nullptr;
    if (!widget)
        qWarning("window framework: no control with id %d to bind to", id);
    return widget;
}

ControlTemplate PixelStatic(int id, const std::string& text, unsigned flags)
{
    ControlTemplate control;
    control.id = id;
    control.kind = ControlKind::StaticLeft;
    control.text = text;
    control.flags = flags;
    return control;
}

ControlTemplate PixelButton(int id, const std::string& text, bool isDefault, unsigned flags)
{
    ControlTemplate control;
    control.id = id;
    control.kind = isDefault ? ControlKind::DefPushButton : ControlKind::PushButton;
    control.text = text;
    control.flags = flags;
    return control;
}

// A control made at pixels in parent's client area; its clicks go to parent.
QWidget* MakePixelControl(TWindow* parent, const ControlTemplate& control, int x, int y, int w, int h)
{
    // Without a parent or its client area nothing is made, and the TControl that receives the
    // result attaches a null widget.
    QWidget* client = parent ? parent->ClientWidget() : nullptr;
    if (!client) {
        qWarning("window framework: control %d has no window to live in", control.id);
        return nullptr;
    }
    return platform_detail::MakeControlWidget(control, QRect(x, y, w, h), *client, *parent, 0);
}

}  // namespace

TControl::TControl(TWindow* parent, int id) : TWindow(parent, id)
{
    AttachWidget(TemplateControl(parent, id), false);
}

// The position arguments go unused here, since MakePixelControl has already placed the widget at
// them.
TControl::TControl(TWindow* parent, int id, QWidget* widget, int /*x*/, int /*y*/, int /*w*/, int /*h*/)
    : TWindow(parent, id)
{
    AttachWidget(widget, true);
}

void TControl::EnableWindow(bool enable)
{
    if (QWidget* widget = GetWidget())
        widget->setEnabled(enable);
}

bool TControl::IsWindowEnabled() const
{
    const QWidget* widget = GetWidget();
    // A control without a widget counts as disabled.
    return widget && widget->isEnabled();
}

// ---- TStatic ----

TStatic::TStatic(TWindow* parent, int resourceId, unsigned /*textLimit*/) : TControl(parent, resourceId)
{
    // Reads the raw bytes stored on the template widget, so GetText keeps "&&" unreduced; empty
    // when the widget carries no such property.
    if (const QWidget* widget = GetWidget())
        m_text = widget->property(kRawTextProperty).toByteArray().toStdString();
}

TStatic::TStatic(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
                 unsigned flags)
    : TControl(parent, id, MakePixelControl(parent, PixelStatic(id, text, flags), x, y, w, h), x, y, w, h),
      m_text(text)
{
}

void TStatic::SetText(const std::string& text)
{
    m_text = text;
    // Not a QLabel, or no widget: the text is still kept in m_text for GetText, only the display
    // is skipped.
    QLabel* label = Label();
    if (!label)
        return;
    // The bytes are stored on the widget as well, so that a TStatic later bound to this same
    // widget by id reads them back.
    label->setProperty(kRawTextProperty, QByteArray::fromStdString(text));
    label->setText(StaticDisplayText(text));
    // Show the text now, even when no events are handled for a while (the walk sets the status
    // lines only when the screen can show them, at most every 100 ms).
    if (label->isVisible())
        label->repaint();
}

std::string TStatic::GetText() const
{
    return m_text;
}

QLabel* TStatic::Label() const
{
    return qobject_cast<QLabel*>(GetWidget());
}

// ---- TButton ----

TButton::TButton(TWindow* parent, int resourceId) : TControl(parent, resourceId) {}

TButton::TButton(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
                 bool isDefault, unsigned flags)
    : TControl(parent, id, MakePixelControl(parent, PixelButton(id, text, isDefault, flags), x, y, w, h),
               x, y, w, h)
{
}

QAbstractButton* TButton::Button() const
{
    return qobject_cast<QAbstractButton*>(GetWidget());
}

// ---- TEdit ----

TEdit::TEdit(TWindow* parent, int resourceId, unsigned textLimit) : TControl(parent, resourceId)
{
    // A limit of 0 leaves the line edit's own default maximum length.
    if (QLineEdit* edit = LineEdit(); edit && textLimit > 0)
        edit->setMaxLength(static_cast<int>(textLimit));
}

std::string TEdit::GetText() const
{
    const QLineEdit* edit = LineEdit();
    return edit ? FromQString(edit->text()) : std::string();
}

void TEdit::SetText(const std::string& text)
{
    if (QLineEdit* edit = LineEdit())
        edit->setText(ToQString(text));
}

QLineEdit* TEdit::LineEdit() const
{
    return qobject_cast<QLineEdit*>(GetWidget());
}

// ---- TCheckBox, TRadioButton ----

TCheckBox::TCheckBox(TWindow* parent, int resourceId) : TControl(parent, resourceId) {}

unsigned TCheckBox::GetCheck() const
{
    const QAbstractButton* button = Button();
    // A missing button reads as BF_UNCHECKED.
    return button && button->isChecked() ? BF_CHECKED : BF_UNCHECKED;
}

void TCheckBox::SetCheck(unsigned state)
{
    // Any state other than BF_CHECKED unchecks the button.
    if (QAbstractButton* button = Button())
        button->setChecked(state == BF_CHECKED);
}

void TCheckBox::Toggle()
{
    // With no widget this does nothing: GetCheck gives BF_UNCHECKED, and SetCheck then finds no
    // button.
    SetCheck(GetCheck() == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED);
}

QAbstractButton* TCheckBox::Button() const
{
    return qobject_cast<QAbstractButton*>(GetWidget());
}

TRadioButton::TRadioButton(TWindow* parent, int resourceId) : TCheckBox(parent, resourceId) {}
