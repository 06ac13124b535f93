#pragma once

// What a top-level window shows on the screen, for tests on the offscreen platform: the image in
// its backing store, into which Qt paints and from which it shows the window. Unlike
// QWidget::grab, which paints the widget afresh, this holds only what was really painted, so it
// tells whether a window was repainted when it had to be.
//
// Soil stands for the window system: an X server without a compositor leaves the pixels of a
// closed dialog on the window below it and asks that window to repaint the uncovered part through
// an event; until the window handles that event, the dialog's image stays on the screen. Soil paints
// over the shown image without Qt knowing, as that leftover image is.

#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace pelrin::test {

// The image top-level window shows now, or a null image when the platform keeps none (tests
// needing it are for the offscreen platform).
inline QImage ShownImage(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    return image ? image->copy() : QImage();
}

// Paints colour over rect (window coordinates) of the shown image; false without one.
inline bool Soil(QWidget& window, const QRect& rect, const QColor& colour)
{
    QBackingStore* store = window.backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    if (!image)
        return false;
    QPainter painter(image);
    painter.fillRect(rect, colour);
    return true;
}

// How many pixels of image within rect are colour.
inline int CountColour(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (QColor(image.pixel(x, y)) == colour)
                ++count;
        }
    }
    return count;
}

}  // namespace pelrin::test
