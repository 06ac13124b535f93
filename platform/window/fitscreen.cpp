#include "platform/window/fitscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The frame a window manager draws around a window that is not shown yet: borders and a title.
constexpr int kUsualFrameWidth = 8;
constexpr int kUsualFrameHeight = 32;

QScreen* ScreenOf(const QWidget& window)
{
    if (const QWidget* parent = window.parentWidget())
        return parent->window()->screen();
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

void FitInsideScreen(QWidget& window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const bool framed = window.isVisible() && window.frameGeometry() != window.geometry();
    const int frameWidth =
        framed ? window.frameGeometry().width() - window.width() : kUsualFrameWidth;
    const int frameHeight =
        framed ? window.frameGeometry().height() - window.height() : kUsualFrameHeight;
    const int width = std::min(window.width(), free.width() - frameWidth);
    const int height = std::min(window.height(), free.height() - frameHeight);
    if (width != window.width() || height != window.height())
        window.resize(std::max(width, 1), std::max(height, 1));
    // The frame's top-left corner, moved so that the whole frame lies inside the free area.
    QPoint corner = window.isVisible() ? window.frameGeometry().topLeft() : window.pos();
    corner.setX(std::clamp(corner.x(), free.left(), free.right() + 1 - (width + frameWidth)));
    corner.setY(std::clamp(corner.y(), free.top(), free.bottom() + 1 - (height + frameHeight)));
    if (window.isVisible())
        window.move(corner);
}
