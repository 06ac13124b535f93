/*
 * Wraps the QPainter calls the drawings repeat. Fill and Stroke set both pen and brush before
 * drawing, so no pen or brush from an earlier shape carries into the next. Ellipse builds paths,
 * and Mix and Alpha derive colours. NewCanvas and ToBitmap bracket the painting: a premultiplied
 * ARGB canvas while painting, converted at the end to RGB888, which drops alpha.
 */
#include "res/art/paintkit.h"

#include <QPen>

namespace pelrin::art {

QImage NewCanvas(QSize size, const QColor& ground)
{
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(ground);
  return canvas;
}

QImage ToBitmap(const QImage& canvas)
{
  return canvas.convertToFormat(QImage::Format_RGB888);
}

void Fill(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& line, qreal width)
{
  if (line.isValid())
    p.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  else
    p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
}

void Stroke(QPainter& p, const QPainterPath& path, const QColor& line, qreal width)
{
  p.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

QPainterPath Ellipse(QPointF centre, qreal rx, qreal ry)
{
  QPainterPath path;
  path.addEllipse(centre, rx, ry);
  return path;
}

QColor Mix(const QColor& c, const QColor& with, qreal amount)
{
  // Each channel, alpha included, moves linearly and is rounded: Mix((250,242,222), (210,180,140),
  // 0.5) gives (230,211,181).
  const auto blend = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
  return QColor(blend(c.red(), with.red()), blend(c.green(), with.green()),
                blend(c.blue(), with.blue()), blend(c.alpha(), with.alpha()));
}

QColor Alpha(const QColor& c, qreal opacity)
{
  QColor result = c;
  result.setAlphaF(static_cast<float>(opacity));
  return result;
}

}  // namespace pelrin::art
