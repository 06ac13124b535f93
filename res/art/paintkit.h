#pragma once
// Small helpers shared by the drawings: the canvas every picture is painted on, and filling a
// shape with an optional outline.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

namespace pelrin::art {

// A canvas of `size` filled with `ground`, ready for antialiased painting.
QImage NewCanvas(QSize size, const QColor& ground);

// The finished canvas as a 24-bit image.
QImage ToBitmap(const QImage& canvas);

// Fills `path` with `fill`; when `line` is valid, also strokes it `width` wide with round joins.
void Fill(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& line = QColor(),
          qreal width = 1.0);

// Strokes `path` without filling it.
void Stroke(QPainter& p, const QPainterPath& path, const QColor& line, qreal width);

// An ellipse as a path, by centre and radii.
QPainterPath Ellipse(QPointF centre, qreal rx, qreal ry);

// `c` mixed with `with`: amount 0 keeps `c`, 1 gives `with`.
QColor Mix(const QColor& c, const QColor& with, qreal amount);

// `c` with the given opacity (0 to 1).
QColor Alpha(const QColor& c, qreal opacity);

}  // namespace pelrin::art
