/*
 * Implements bitmaps and drawing contexts. BitBlt draws the source DC's pixels through this DC's
 * painter. Each subclass supplies one side: a client DC gives the window's current painter, and a
 * memory DC gives the selected bitmap's image.
 */
#include "platform/window/tdc.h"

#include "platform/window/resources.h"
#include "platform/window/twindow.h"

#include <QPainter>

TBitmap::TBitmap(TResId id) : m_image(LoadBitmapResource(id))
{
    if (m_image.isNull())
        qWarning("window framework: bitmap %d is not registered", id.Id());
}

TBitmap::TBitmap(QImage image) : m_image(std::move(image)) {}

TDC::~TDC() = default;

bool TDC::BitBlt(int dstX, int dstY, int width, int height, const TDC& src, int srcX, int srcY,
                 std::uint32_t rop)
{
    QPainter* painter = Painter();
    const QImage* pixels = src.Pixels();
    if (rop != SRCCOPY || !painter || !pixels || pixels->isNull())
        return false;
    painter->save();
    // Source mode copies the pixels, alpha included, instead of blending them over what is already
    // there; save and restore give the caller back its own mode.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(dstX, dstY), *pixels, QRect(srcX, srcY, width, height));
    painter->restore();
    return true;
}

TClientDC::TClientDC(TWindow& window) : m_window(&window) {}

QPainter* TClientDC::Painter() const
{
    return m_window->CurrentPainter();
}

TMemoryDC::TMemoryDC(const TDC& /*compatible*/) {}

TMemoryDC::TMemoryDC() = default;

void TMemoryDC::SelectObject(const TBitmap& bitmap)
{
    m_bitmap = &bitmap;
}

void TMemoryDC::RestoreBitmap()
{
    m_bitmap = nullptr;
}

const QImage* TMemoryDC::Pixels() const
{
    return m_bitmap ? &m_bitmap->Image() : nullptr;
}
