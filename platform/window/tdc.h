#pragma once

// Drawing contexts. Qt paints only inside a paint event, so a window's client DC stands for its
// client area and draws through the painter of the paint in progress there; outside a paint its
// drawing is dropped (and reported as false). A memory DC holds a selected bitmap to copy from.

#include "platform/window/tresid.h"

#include <QImage>
#include <QRect>

#include <cstdint>

class QPainter;
class TWindow;

struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    TRect() = default;
    TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    explicit TRect(const QRect& r) : left(r.left()), top(r.top()), right(r.right() + 1), bottom(r.bottom() + 1) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
};

// A bitmap: an image from a registered bitmap resource, or given directly.
class TBitmap {
public:
    // The bitmap registered under id; an empty 0x0 bitmap when there is none.
    explicit TBitmap(TResId id);
    explicit TBitmap(QImage image);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    bool IsNull() const { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};

class TDC {
public:
    virtual ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

    // Copies the width x height rectangle at (srcX, srcY) of src to (dstX, dstY) of this DC,
    // pixel for pixel (rop must be SRCCOPY). Returns false when nothing could be drawn: this DC
    // cannot be drawn on now (a client DC outside a paint), src holds no pixels (a memory DC with
    // no bitmap), or rop is not SRCCOPY.
    bool BitBlt(int dstX, int dstY, int width, int height, const TDC& src, int srcX, int srcY,
                std::uint32_t rop = SRCCOPY);

protected:
    TDC() = default;
    // Where drawing goes now, or nullptr when this DC cannot be drawn on at the moment.
    virtual QPainter* Painter() const { return nullptr; }
    // The pixels this DC offers as a source, or nullptr.
    virtual const QImage* Pixels() const { return nullptr; }
};

// The DC that Paint receives: the painter of the paint event being served.
class TPaintDC : public TDC {
public:
    explicit TPaintDC(QPainter& painter) : m_painter(&painter) {}

protected:
    QPainter* Painter() const override { return m_painter; }

private:
    QPainter* m_painter;
};

// The client area of a window (a frame window's area below the menu bar). It may be kept for the
// window's life; it draws whenever that window's client area is being painted (that is, from
// within Paint), through the painter of that paint.
class TClientDC : public TDC {
public:
    explicit TClientDC(TWindow& window);

protected:
    QPainter* Painter() const override;

private:
    TWindow* m_window;
};

// A memory DC: a source for BitBlt holding the bitmap selected into it.
class TMemoryDC : public TDC {
public:
    // compatible is the DC the pixels will be copied to; Qt images need nothing from it.
    explicit TMemoryDC(const TDC& compatible);
    TMemoryDC();

    // Selects bitmap into this DC; the bitmap must outlive the selection.
    void SelectObject(const TBitmap& bitmap);
    // Gives back the selected bitmap: the DC holds none afterwards.
    void RestoreBitmap();

protected:
    const QImage* Pixels() const override;

private:
    const TBitmap* m_bitmap = nullptr;
};
