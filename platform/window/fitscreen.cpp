#include "platform/window/fitscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The frame a window manager draws around a window that is not framed yet: borders and a title.
constexpr QMargins kUsualFrame(4, 28, 4, 4);

constexpr char kWatchName[] = "pelrinFrameWatch";

QScreen* ScreenOf(const QWidget& window)
{
    if (const QWidget* parent = window.parentWidget())
        return parent->window()->screen();
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// Whether the window manager has framed the window (the frame first reported may be empty).
bool Framed(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    return window.isVisible() && outer != window.geometry() && outer.contains(window.geometry());
}

// The window's frame: as drawn once it is framed, else the usual one.
QMargins FrameOf(const QWidget& window)
{
    if (!Framed(window))
        return kUsualFrame;
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Where the frame's top-left corner is, or is to be when a window not shown yet is shown.
QPoint FrameCorner(const QWidget& window)
{
    if (!window.isVisible())
        return window.pos();
    const QMargins frame = FrameOf(window);
    return window.geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Fits the window once more when its frame first shows (centred again over the window it was
// centred over, if any). A window manager frames a window some time after it was shown, and only
// then is the frame's thickness, the title bar's above all, known.
class FrameWatch final : public QObject {
public:
    explicit FrameWatch(QWidget& window) : QObject(&window), m_window(window)
    {
        setObjectName(QLatin1String(kWatchName));
        window.installEventFilter(this);
    }

    void CentreOver(const QWidget& over) { m_over = &over; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool moved = type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show;
        if (watched == &m_window && moved && Framed(m_window)) {
            m_window.removeEventFilter(this);
            deleteLater();
            if (m_over)
                ::CentreOver(m_window, *m_over);
            else
                FitInsideScreen(m_window);
        }
        return false;
    }

private:
    QWidget& m_window;
    QPointer<const QWidget> m_over;
};

FrameWatch* WatchOf(const QWidget& window)
{
    return window.findChild<FrameWatch*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly);
}

}  // namespace

QSize FreeSizeFor(const QWidget& window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize free = screen->availableGeometry().size();
    const QMargins frame = FrameOf(window);
    return {std::max(free.width() - frame.left() - frame.right(), 1),
            std::max(free.height() - frame.top() - frame.bottom(), 1)};
}

void FitInsideScreen(QWidget& window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize room = FreeSizeFor(window);
    const QSize size = window.size().boundedTo(room);
    if (size != window.size())
        window.resize(size);
    const QSize outer = window.size() + free.size() - room;
    // The frame's top-left corner, moved so that the whole frame lies inside the free area. A
    // window not shown yet is moved only when it was placed: one that was not is placed by Qt when
    // it shows (a dialog centred over its parent), and fitted then, its frame assumed until the
    // window manager has drawn it, so that its title bar never lies above the screen.
    const bool placed = window.isVisible() || window.testAttribute(Qt::WA_Moved);
    const QPoint was = FrameCorner(window);
    QPoint corner = was;
    corner.setX(std::clamp(corner.x(), free.left(), free.right() + 1 - outer.width()));
    corner.setY(std::clamp(corner.y(), free.top(), free.bottom() + 1 - outer.height()));
    if (placed && corner != was) {
        // A window shown but not framed yet: Qt knows no frame and puts the window itself where
        // it is moved to, and the window manager draws the frame around it there.
        const bool unframed = window.isVisible() && !Framed(window);
        window.move(unframed ? corner + QPoint(kUsualFrame.left(), kUsualFrame.top()) : corner);
    }
    if (!Framed(window) && !WatchOf(window))
        new FrameWatch(window);
}

void CentreOver(QWidget& window, const QWidget& over)
{
    const QRect frame = over.window()->frameGeometry();
    const QMargins margins = FrameOf(window);
    const QSize outer = window.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    window.move(frame.center() - QPoint(outer.width() / 2, outer.height() / 2));
    FitInsideScreen(window);
    if (FrameWatch* watch = WatchOf(window))
        watch->CentreOver(over);
}
