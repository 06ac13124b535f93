// The program's icon: "PELRIN" in black capitals above the digits "123", struck through by a
// red cross. The letters are our own stroke glyphs on a 32-unit grid rather than a font, so that
// at 32 x 32 pixels every stroke falls on whole pixels and stays sharp, and so that the icon looks
// the same whatever fonts a machine has. Larger sizes scale the same design.

#include <initializer_list>
#include <vector>

#include <QPainterPath>
#include <QPen>
#include <QPointF>

#include "res/art/drawings.h"
#include "res/art/paintkit.h"

namespace pelrin::art {
namespace {

constexpr qreal kGrid = 32.0;  // the design is drawn on a 32 x 32 grid

// A capital of the name: polylines through pixel cells of a 7-row glyph, `width` cells wide.
struct Glyph {
  int width;
  std::vector<std::vector<QPointF>> strokes;
};

Glyph LetterGlyph(char letter)
{
  switch (letter) {
    case 'P': return {4, {{{0, 6}, {0, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {0, 3}}}};
    case 'E': return {4, {{{3, 0}, {0, 0}, {0, 6}, {3, 6}}, {{0, 3}, {2, 3}}}};
    case 'L': return {4, {{{0, 0}, {0, 6}, {3, 6}}}};
    case 'R':
      return {4, {{{0, 6}, {0, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {0, 3}}, {{2, 4}, {3, 5}, {3, 6}}}};
    case 'I': return {3, {{{0, 0}, {2, 0}}, {{1, 0}, {1, 6}}, {{0, 6}, {2, 6}}}};
    case 'N': return {5, {{{0, 6}, {0, 0}}, {{1, 1}, {3, 5}}, {{4, 0}, {4, 6}}}};
    default: return {0, {}};
  }
}

// "PELRIN" in one-unit strokes through the centres of the grid cells, left edge at `left`.
// `weight` is the stroke width in grid units.
void DrawName(QPainter& p, qreal left, qreal top, qreal weight)
{
  p.setPen(QPen(Qt::black, weight, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  qreal x = left;
  for (char letter : {'P', 'E', 'L', 'R', 'I', 'N'}) {
    const Glyph glyph = LetterGlyph(letter);
    for (const auto& stroke : glyph.strokes) {
      QPainterPath path;
      for (std::size_t i = 0; i < stroke.size(); ++i) {
        const QPointF at(x + stroke[i].x() + 0.5, top + stroke[i].y() + 0.5);
        if (i == 0)
          path.moveTo(at);
        else
          path.lineTo(at);
      }
      p.drawPath(path);
    }
    x += glyph.width + 1;
  }
}

// The digits "123", each in a box 8 units wide and 17 high, with two-unit strokes.
QPainterPath Digits(qreal left, qreal top, qreal pitch)
{
  QPainterPath one;
  one.moveTo(2, 3.5);
  one.lineTo(5, 1);
  one.lineTo(5, 16);
  one.moveTo(1.5, 16);
  one.lineTo(7.5, 16);

  QPainterPath two;
  two.moveTo(1, 5);
  two.cubicTo(1, -0.4, 7, -0.4, 7, 5);
  two.cubicTo(7, 8.5, 1, 11.5, 1, 16);
  two.lineTo(7.5, 16);

  // A flat-topped 3, so that at 32 pixels it cannot be taken for an 8.
  QPainterPath three;
  three.moveTo(1.5, 1);
  three.lineTo(7, 1);
  three.lineTo(3.5, 7.2);
  three.cubicTo(6, 7.0, 7.2, 9.3, 7.2, 11.6);
  three.cubicTo(7.2, 17.2, 1, 17.2, 1, 13.4);

  QPainterPath all;
  all.addPath(one.translated(left, top));
  all.addPath(two.translated(left + pitch, top));
  all.addPath(three.translated(left + 2 * pitch, top));
  return all;
}

}  // namespace

void DrawIconDesign(QPainter& p, int size, const QColor& ground)
{
  p.save();
  p.fillRect(0, 0, size, size, ground);
  p.scale(size / kGrid, size / kGrid);

  // At 32 pixels the strokes are one pixel wide to stay sharp; larger icons have room for a
  // bolder name.
  DrawName(p, 1, 2, size == static_cast<int>(kGrid) ? 1.0 : 1.3);

  p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Digits(3, 12, 9.5));

  // The red cross strikes the digits out corner to corner.
  QPainterPath cross;
  cross.moveTo(2, 12);
  cross.lineTo(30, 30);
  cross.moveTo(30, 12);
  cross.lineTo(2, 30);
  p.setPen(QPen(QColor(224, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(cross);
  p.restore();
}

}  // namespace pelrin::art
