#include "platform/window/fitscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The frame a window manager draws around a window that is not framed yet: borders and a title.
constexpr int kUsualFrameWidth = 8;
constexpr int kUsualFrameHeight = 32;

constexpr char kWatchName[] = "pelrinFrameWatch";

QScreen* ScreenOf(const QWidget& window)
{
    if (const QWidget* parent = window.parentWidget())
        return parent->window()->screen();
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

bool Framed(const QWidget& window)
{
    return window.isVisible() && window.frameGeometry() != window.geometry();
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
    const QRect free = screen->availableGeometry();
    const bool framed = Framed(window);
    const int frameWidth = framed ? window.frameGeometry().width() - window.width() : kUsualFrameWidth;
    const int frameHeight =
        framed ? window.frameGeometry().height() - window.height() : kUsualFrameHeight;
    return {std::max(free.width() - frameWidth, 1), std::max(free.height() - frameHeight, 1)};
}

void FitInsideScreen(QWidget& window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const bool framed = Framed(window);
    const QSize room = FreeSizeFor(window);
    const int width = std::min(window.width(), room.width());
    const int height = std::min(window.height(), room.height());
    if (width != window.width() || height != window.height())
        window.resize(width, height);
    const int frameWidth = free.width() - room.width();
    const int frameHeight = free.height() - room.height();
    // The frame's top-left corner, moved so that the whole frame lies inside the free area. A
    // window not shown yet is moved only when it was placed: one that was not is placed by Qt when
    // it shows (a dialog centred over its parent), and fitted then.
    const bool placed = window.isVisible() || window.testAttribute(Qt::WA_Moved);
    QPoint corner = window.isVisible() ? window.frameGeometry().topLeft() : window.pos();
    corner.setX(std::clamp(corner.x(), free.left(), free.right() + 1 - (width + frameWidth)));
    corner.setY(std::clamp(corner.y(), free.top(), free.bottom() + 1 - (height + frameHeight)));
    if (placed && corner != (window.isVisible() ? window.frameGeometry().topLeft() : window.pos()))
        window.move(corner);
    if (!framed && !WatchOf(window))
        new FrameWatch(window);
}

void CentreOver(QWidget& window, const QWidget& over)
{
    const QRect frame = over.window()->frameGeometry();
    const int frameWidth = Framed(window) ? window.frameGeometry().width() - window.width() : kUsualFrameWidth;
    const int frameHeight =
        Framed(window) ? window.frameGeometry().height() - window.height() : kUsualFrameHeight;
    const QSize outer(window.width() + frameWidth, window.height() + frameHeight);
    window.move(frame.center() - QPoint(outer.width() / 2, outer.height() / 2));
    FitInsideScreen(window);
    if (FrameWatch* watch = WatchOf(window))
        watch->CentreOver(over);
}
