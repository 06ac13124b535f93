/*
 * Implements TWindow's ownership tree, command routing and widget bookkeeping. Each window enters
 * its parent's m_children when constructed; destruction deletes the children newest first and then
 * leaves the parent's list. Each widget points back to its window, and each control widget carries
 * its id, in dynamic Qt properties that WindowOfWidget and FindControlWidget read. Dispatch runs
 * whatever handler the virtual Find returns.
 */
#include "platform/window/twindow.h"

#include "platform/window/tapplication.h"
#include "platform/window/text.h"

#include <QVariant>

#include <algorithm>

namespace {

constexpr char kControlIdProperty[] = "pelrinControlId";
constexpr char kWindowProperty[] = "pelrinWindow";

}  // namespace

TWindow::TWindow(TWindow* parent, int id) : m_parent(parent), m_id(id)
{
    if (m_parent)
        m_parent->m_children.push_back(this);
}

TWindow::~TWindow()
{
    // Children first (newest first), then the widget: child widgets die with it in any case.
    while (!m_children.empty())
        delete m_children.back();  // its destructor takes it off the list
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (m_widget) {
        // Clearing the back pointer first makes a widget that outlives this window map to nullptr
        // in WindowOfWidget rather than to a destroyed object.
        m_widget->setProperty(kWindowProperty, QVariant());
        // Only an owned widget is deleted. The QPointer is already null when Qt deleted the widget
        // earlier with its parent, so nothing is deleted twice.
        if (m_ownsWidget)
            delete m_widget.data();
    }
}

TCommand TWindow::Find(int /*id*/)
{
    return {};
}

bool TWindow::Dispatch(int id)
{
    const TCommand command = Find(id);
    if (!command)
        return false;
    command();
    return true;
}

void TWindow::SetupWindow() {}

void TWindow::Create()
{
    // The flag is set before SetupWindow runs, so a Create or Show called from inside SetupWindow
    // does not run it again.
    if (m_setUp)
        return;
    m_setUp = true;
    SetupWindow();
}

void TWindow::Show(int cmdShow)
{
    // Without a widget nothing happens, not even SetupWindow. SW_HIDE only hides, and any other
    // value sets up and shows.
    if (!m_widget)
        return;
    if (cmdShow == SW_HIDE) {
        m_widget->hide();
        return;
    }
    Create();
    m_widget->show();
}

bool TWindow::IsWindowVisible() const
{
    return m_widget && !m_widget->isHidden();
}

void TWindow::CloseWindow(int /*retValue*/)
{
    if (m_widget)
        m_widget->hide();
}

void TWindow::Invalidate(bool /*erase*/)
{
    // update() only schedules a paint; erase has no effect because Qt erases anyway.
    if (QWidget* client = ClientWidget())
        client->update();
}

void TWindow::UpdateWindow()
{
    // repaint() paints at once, without going through the event queue. A hidden widget is skipped.
    if (m_widget && m_widget->isVisible())
        m_widget->repaint();
}

TWindow* TWindow::ChildWithId(int id) const
{
    // Only direct child TWindows are searched, in creation order; the first match wins.
    for (TWindow* child : m_children) {
        if (child->m_id == id)
            return child;
    }
    return nullptr;
}

QWidget* TWindow::ChildWidget(int id) const
{
    const QWidget* client = ClientWidget();
    return client ? FindControlWidget(*client, id) : nullptr;
}

bool TWindow::ShowChild(int id, bool show)
{
    QWidget* child = ChildWidget(id);
    if (!child)
        return false;
    child->setVisible(show);
    return true;
}

TApplication* TWindow::GetApplication() const
{
    return TApplication::Current();
}

void TWindow::SetCaption(const std::string& title)
{
    if (m_widget)
        m_widget->setWindowTitle(ToQString(title));
}

std::string TWindow::GetCaption() const
{
    return m_widget ? FromQString(m_widget->windowTitle()) : std::string();
}

void TWindow::AttachWidget(QWidget* widget, bool owns)
{
    m_widget = widget;
    m_ownsWidget = owns;
    // Stores this as an integer in a property; a null widget just clears m_widget.
    if (widget)
        widget->setProperty(kWindowProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

void SetControlId(QWidget& widget, int id)
{
    widget.setProperty(kControlIdProperty, id);
}

int ControlIdOf(const QWidget& widget)
{
    const QVariant id = widget.property(kControlIdProperty);
    // Gives 0 when the property was never set on the widget.
    return id.isValid() ? id.toInt() : 0;
}

QWidget* FindControlWidget(const QWidget& root, int id)
{
    for (QObject* object : root.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        // Top-level widgets parented to this one are neither matched nor searched, so a control
        // inside an open dialog is not found through its opener.
        if (!widget || widget->isWindow())
            continue;  // a dialog over this window is not one of its controls
        if (ControlIdOf(*widget) == id)
            return widget;
        if (QWidget* inner = FindControlWidget(*widget, id))
            return inner;
    }
    return nullptr;
}

TWindow* WindowOfWidget(const QWidget& widget)
{
    const QVariant window = widget.property(kWindowProperty);
    // The pointer is only meaningful while the window lives; ~TWindow clears the property.
    return window.isValid() ? reinterpret_cast<TWindow*>(window.value<quintptr>()) : nullptr;
}
