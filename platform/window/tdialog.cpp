/*
 * Builds a Qt dialog from a registered template and runs it modally. The constructor attaches the
 * dialog widget and creates the template's controls in template order, at pixel rectangles
 * converted from dialog units. Execute then does three things: it scrolls a dialog that is too
 * large for the screen, places the dialog relative to its parent's client area, and runs
 * RunModalLoop. CloseWindow records the result and exits the loop held in m_loop; a loop that ends
 * without it gives IDNOANSWER.
 */
#include "platform/window/tdialog.h"

#include "platform/window/dialogunits.h"
#include "platform/window/fitscreen.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "platform/window/text.h"
#include "platform/window/widgets_p.h"

#include <QEventLoop>
#include <QScrollArea>
#include <QStyle>

namespace {

Qt::WindowFlags FlagsFor(unsigned style)
{
    // CustomizeWindowHint drops Qt's default title-bar buttons, so only those the style asks for
    // appear; without SysMenu there is no close button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & ds::SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & ds::ContextHelp)
        flags |= Qt::WindowContextHelpButtonHint;
    return flags;
}

DialogBaseUnits UnitsFor(const DialogTemplate& dialog)
{
    // At 8 points the shared DialogFontBaseUnits are used; any other size measures its own font.
    return dialog.fontPoints == 8 ? DialogFontBaseUnits() : BaseUnitsOf(DialogFont(dialog.fontPoints));
}

// Moves the dialog's controls, at their places, onto a page of size content in a scroll area
// that fills the dialog. They move in the order of the focus chain, which keeps the order of Tab.
QScrollArea* WrapInScrollArea(QDialog& dialog, const QSize& content)
{
    QList<QWidget*> controls;
    for (QWidget* widget = dialog.nextInFocusChain(); widget && widget != &dialog;
         widget = widget->nextInFocusChain()) {
        if (widget->parentWidget() == &dialog)
            controls << widget;
    }
    // Direct children not met in the focus chain are appended after it, so every direct child
    // moves.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!controls.contains(child))
            controls << child;
    }
    auto* scroll = new QScrollArea(&dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->resize(content);
    for (QWidget* control : controls) {
        // setParent hides a widget, so its hidden state is read first and restored; a control that
        // was hidden stays hidden.
        const bool hidden = control->isHidden();
        control->setParent(page);  // hides it
        control->setVisible(!hidden);
    }
    scroll->setWidget(page);
    scroll->show();
    return scroll;
}

}  // namespace

TDialog::TDialog(TWindow* parent, TResId templateId)
    : TWindow(parent), m_template(FindDialogTemplate(templateId))
{
    QWidget* owner = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    auto* dialog = new platform_detail::DialogWidget(*this, owner);
    AttachWidget(dialog, true);
    if (!m_template) {
        qWarning("window framework: dialog template %d is not registered", templateId.Id());
        return;
    }
    BuildFromTemplate();
}

TDialog::~TDialog() = default;

void TDialog::BuildFromTemplate()
{
    QDialog* dialog = DialogWidget();
    dialog->setWindowFlags(FlagsFor(m_template->style));
    dialog->setWindowTitle(ToQString(m_template->caption));
    dialog->setFont(DialogFont(m_template->fontPoints));
    const DialogBaseUnits units = UnitsFor(*m_template);
    const QSize size =
        DialogUnitsToPixels(QRect(0, 0, m_template->cx, m_template->cy), units).size();
    if (m_template->style & ds::ModalFrame)
        dialog->setFixedSize(size);
    else
        dialog->resize(size);

    // Counts the Group flags met so far. Controls before the first Group control get 0, and each
    // Group control starts the next number, which MakeControlWidget receives.
    int group = 0;
    for (const ControlTemplate& control : m_template->controls) {
        if (control.flags & ctl::Group)
            ++group;
        const QRect pixels =
            DialogUnitsToPixels(QRect(control.x, control.y, control.cx, control.cy), units);
        platform_detail::MakeControlWidget(control, pixels, *dialog, *this, group);
    }
}

void TDialog::PlaceOverParent()
{
    if (!m_template)
        return;
    // Only the position is converted: a zero-size rectangle gives the template's x and y in
    // pixels.
    const QPoint offset =
        DialogUnitsToPixels(QRect(m_template->x, m_template->y, 0, 0), UnitsFor(*m_template)).topLeft();
    TWindow* parent = GetParentWindow();
    const QWidget* client = parent ? parent->ClientWidget() : nullptr;
    const QPoint origin = client ? client->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    DialogWidget()->move(origin + offset);
}

void TDialog::ScrollWhenTooLarge()
{
    QDialog* dialog = DialogWidget();
    const QSize room = FreeSizeFor(*dialog);
    // Once the controls are wrapped, the page keeps the full content size while the dialog may
    // already be smaller, so the check uses the page.
    const QSize content = m_scroll ? m_scroll->widget()->size() : dialog->size();
    const bool tall = content.height() > room.height();
    const bool wide = content.width() > room.width();
    if (!m_scroll && !tall && !wide)
        return;
    if (!m_scroll)
        m_scroll = WrapInScrollArea(*dialog, content);
    // A scroll bar takes its room from the other side.
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // Example: a 600x900 page on a 1000x700 free area with 17-pixel bars is tall only; it becomes
    // 617x900 and is bounded to 617x700.
    const QSize size = (content + QSize(tall ? bar : 0, wide ? bar : 0)).boundedTo(room);
    dialog->setFixedSize(size);
    m_scroll->setGeometry(QRect(QPoint(0, 0), size));
}

int TDialog::Execute()
{
    m_result = IDNOANSWER;
    m_closed = false;
    Create();
    // CloseWindow may already have been called during Create; then no loop runs and the recorded
    // result is returned.
    if (m_closed)
        return m_result;  // ended during its setup
    ScrollWhenTooLarge();
    PlaceOverParent();
    m_running = true;
    RunModalLoop(*DialogWidget(), [this](QEventLoop* loop) { m_loop = loop; });
    m_running = false;
    m_loop = nullptr;
    // m_closed stays false when a quit request or EndModalLoop ended the loop, so those cases give
    // IDNOANSWER.
    return m_closed ? m_result : IDNOANSWER;
}

TCommand TDialog::Find(int id)
{
    // The handlers are virtual, so a derived class's CmOk or CmCancel runs.
    static const TCommandTable<TDialog> commands = {
        {IDOK, &TDialog::CmOk},
        {IDCANCEL, &TDialog::CmCancel},
    };
    if (TCommand command = commands.Find(*this, id))
        return command;
    return TWindow::Find(id);
}

void TDialog::CmOk()
{
    CloseWindow(IDOK);
}

void TDialog::CmCancel()
{
    CloseWindow(IDCANCEL);
}

void TDialog::CloseWindow(int retValue)
{
    m_result = retValue;
    m_closed = true;
    // Outside the loop m_loop is null; the result is only recorded and the widget hidden.
    if (m_loop)
        m_loop->exit();
    DialogWidget()->hide();
}

void TDialog::SetupWindow()
{
    TWindow::SetupWindow();
}

QDialog* TDialog::DialogWidget() const
{
    return static_cast<QDialog*>(GetWidget());
}
