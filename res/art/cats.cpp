// The cats' set: five cats in a flat, friendly style, each in its own pose and coat with a simple
// background. A cat is drawn in "cat units" round the centre of its head (the head is about 44
// units wide) and placed into its picture with a transform.

#include <array>

#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include "res/art/drawings.h"
#include "res/art/paintkit.h"

namespace pelrin::art {
namespace {

struct Coat {
  QColor fur;
  QColor stripes;  // invalid: no tabby stripes
  QColor patch;    // invalid: no patches
  QColor patch2;   // invalid: no second patch colour
  QColor white;    // invalid: no white muzzle, bib and paws
  QColor eyes;
  QColor line;     // outline
};

const Coat kGinger{QColor(238, 152, 62), QColor(204, 110, 38), QColor(), QColor(),
                   QColor(255, 248, 236), QColor(140, 196, 70), QColor(150, 80, 30)};
const Coat kGreyTabby{QColor(156, 162, 174), QColor(112, 118, 132), QColor(), QColor(),
                      QColor(), QColor(150, 200, 90), QColor(84, 88, 100)};
const Coat kTuxedo{QColor(46, 46, 54), QColor(), QColor(), QColor(), QColor(252, 252, 250),
                   QColor(244, 204, 60), QColor(20, 20, 24)};
const Coat kCalico{QColor(252, 250, 244), QColor(), QColor(238, 150, 60), QColor(58, 52, 52),
                   QColor(), QColor(110, 180, 200), QColor(140, 120, 100)};
const Coat kBlack{QColor(40, 40, 48), QColor(), QColor(), QColor(), QColor(),
                  QColor(210, 226, 70), QColor(110, 110, 130)};

const QColor kPink(244, 150, 160);

QColor Darker(const QColor& c, qreal amount)
{
  return Mix(c, QColor(0, 0, 0), amount);
}

QColor Lighter(const QColor& c, qreal amount)
{
  return Mix(c, QColor(255, 255, 255), amount);
}

// Fills `shape` with the coat's fur and outline.
void FillFur(QPainter& p, const QPainterPath& shape, const Coat& coat)
{
  Fill(p, shape, coat.fur, coat.line, 1.0);
}

// Draws `marks` (patches, stripes) in `colour` inside `shape` only.
void FillInside(QPainter& p, const QPainterPath& shape, const QPainterPath& marks,
                const QColor& colour)
{
  p.save();
  p.setClipPath(shape, Qt::IntersectClip);
  Fill(p, marks, colour);
  p.restore();
}

// A thick curved stroke in fur colour with an outline: tails.
void DrawTail(QPainter& p, const QPainterPath& spine, qreal width, const Coat& coat)
{
  Stroke(p, spine, coat.line, width + 2.0);
  Stroke(p, spine, coat.fur, width);
  if (coat.stripes.isValid()) {
    QPainterPath bands;
    for (qreal t = 0.3; t < 0.95; t += 0.2)
      bands.addEllipse(spine.pointAtPercent(t), width * 0.5, width * 0.5);
    p.save();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    p.setClipPath(stroker.createStroke(spine), Qt::IntersectClip);
    Fill(p, bands, coat.stripes);
    p.restore();
  }
}

// --- The head, centred at 0, 0 -----------------------------------------------------------------

QPainterPath HeadShape()
{
  QPainterPath head;
  head.moveTo(0, -16);
  head.cubicTo(14, -16, 21, -9, 21, 1);
  head.cubicTo(21, 11, 12, 16, 0, 16);
  head.cubicTo(-12, 16, -21, 11, -21, 1);
  head.cubicTo(-21, -9, -14, -16, 0, -16);
  return head;
}

void DrawEars(QPainter& p, const Coat& coat)
{
  for (int side : {-1, 1}) {
    QPainterPath ear;
    ear.moveTo(side * 19, -4);
    ear.quadTo(side * 19, -18, side * 15.5, -24);
    ear.quadTo(side * 8, -20, side * 3, -13);
    ear.closeSubpath();
    FillFur(p, ear, coat);
    if (coat.patch.isValid())
      FillInside(p, ear, ear, side < 0 ? coat.patch2 : coat.patch);
    QPainterPath inner;
    inner.moveTo(side * 16, -7);
    inner.quadTo(side * 16.5, -16, side * 15, -20);
    inner.quadTo(side * 10, -17, side * 7, -12);
    inner.closeSubpath();
    Fill(p, inner, Mix(kPink, coat.fur, 0.25));
  }
}

void DrawEyes(QPainter& p, const Coat& coat, bool closed)
{
  const QColor lid = coat.fur.lightness() < 80 ? QColor(200, 200, 210) : Darker(coat.line, 0.2);
  for (int side : {-1, 1}) {
    const QPointF at(side * 8.5, -1);
    if (closed) {
      // Contented closed eyes: a soft downward curve.
      QPainterPath shut;
      shut.moveTo(at + QPointF(-4, -0.5));
      shut.quadTo(at + QPointF(0, 3), at + QPointF(4, -0.5));
      Stroke(p, shut, lid, 1.3);
      continue;
    }
    Fill(p, Ellipse(at, 4.4, 4.6), coat.eyes, Darker(coat.eyes, 0.5), 0.8);
    Fill(p, Ellipse(at, 1.8, 3.6), QColor(20, 20, 20));
    Fill(p, Ellipse(at + QPointF(1.3, -1.6), 1.2, 1.2), QColor(255, 255, 255));
  }
}

void DrawMuzzle(QPainter& p, const Coat& coat)
{
  if (coat.white.isValid()) {
    QPainterPath muzzle;
    muzzle.addEllipse(QPointF(-3.6, 7.5), 5.6, 4.6);
    muzzle.addEllipse(QPointF(3.6, 7.5), 5.6, 4.6);
    muzzle.setFillRule(Qt::WindingFill);
    Fill(p, muzzle.simplified(), coat.white);
  }
  QPainterPath nose;
  nose.moveTo(-2.6, 4);
  nose.lineTo(2.6, 4);
  nose.quadTo(1, 6.4, 0, 6.6);
  nose.quadTo(-1, 6.4, -2.6, 4);
  Fill(p, nose, kPink, Darker(kPink, 0.3), 0.5);
  const QColor mouthLine = coat.fur.lightness() < 80 && !coat.white.isValid()
                               ? QColor(170, 170, 180)
                               : Darker(coat.line, 0.1);
  QPainterPath mouth;
  mouth.moveTo(0, 6.6);
  mouth.lineTo(0, 8);
  mouth.quadTo(-2, 10.4, -4.2, 8.6);
  mouth.moveTo(0, 8);
  mouth.quadTo(2, 10.4, 4.2, 8.6);
  Stroke(p, mouth, mouthLine, 0.9);
}

void DrawWhiskers(QPainter& p, const Coat& coat)
{
  const QColor colour = coat.fur.lightness() < 100 ? QColor(230, 230, 236) : QColor(90, 80, 76);
  QPainterPath whiskers;
  for (int side : {-1, 1}) {
    whiskers.moveTo(side * 9, 6.5);
    whiskers.quadTo(side * 17, 3, side * 27, 3.5);
    whiskers.moveTo(side * 9, 8);
    whiskers.quadTo(side * 18, 7.5, side * 27, 9.5);
    whiskers.moveTo(side * 9, 9.5);
    whiskers.quadTo(side * 17, 11.5, side * 25, 15);
  }
  Stroke(p, whiskers, Alpha(colour, 0.85), 0.6);
}

// The cat's head, with ears, markings, eyes, muzzle and whiskers.
void DrawHead(QPainter& p, const Coat& coat, bool eyesClosed)
{
  DrawEars(p, coat);
  const QPainterPath head = HeadShape();
  FillFur(p, head, coat);
  if (coat.stripes.isValid()) {
    // The tabby's "M" on the forehead and stripes on the cheeks.
    QPainterPath marks;
    marks.moveTo(-5, -15);
    marks.lineTo(-3.5, -8);
    marks.moveTo(0, -16);
    marks.lineTo(0, -9);
    marks.moveTo(5, -15);
    marks.lineTo(3.5, -8);
    for (int side : {-1, 1}) {
      marks.moveTo(side * 21, 0);
      marks.lineTo(side * 15, 1.5);
      marks.moveTo(side * 20.5, 5);
      marks.lineTo(side * 15, 5.5);
    }
    p.save();
    p.setClipPath(head, Qt::IntersectClip);
    Stroke(p, marks, coat.stripes, 2.2);
    p.restore();
  }
  if (coat.patch.isValid()) {
    QPainterPath orange;
    orange.addEllipse(QPointF(13, -10), 12, 10);
    QPainterPath dark;
    dark.addEllipse(QPointF(-14, -9), 11, 9);
    FillInside(p, head, orange, coat.patch);
    FillInside(p, head, dark, coat.patch2);
  }
  DrawEyes(p, coat, eyesClosed);
  DrawMuzzle(p, coat);
  DrawWhiskers(p, coat);
}

// A paw seen from the front, resting at `at`, with two toe lines.
void DrawPaw(QPainter& p, QPointF at, const Coat& coat)
{
  const QColor fur = coat.white.isValid() ? coat.white : coat.fur;
  Fill(p, Ellipse(at, 5.6, 3.4), fur, coat.line, 1.0);
  QPainterPath toes;
  toes.moveTo(at + QPointF(-1.8, 0.6));
  toes.lineTo(at + QPointF(-1.8, 3));
  toes.moveTo(at + QPointF(1.8, 0.6));
  toes.lineTo(at + QPointF(1.8, 3));
  Stroke(p, toes, coat.line, 0.7);
}

// A cat sitting and facing us, head at 0, 0, its feet on y 60. The tail either curls round the
// front paws or hangs straight down from the right (over the edge of what the cat sits on).
void DrawSittingCat(QPainter& p, const Coat& coat, bool tailHangs)
{
  if (tailHangs) {
    QPainterPath tail;
    tail.moveTo(16, 56);
    tail.cubicTo(24, 60, 26, 70, 24, 84);
    tail.cubicTo(23, 92, 26, 98, 30, 100);
    DrawTail(p, tail, 6.5, coat);
  }
  for (int side : {-1, 1})
    FillFur(p, Ellipse({side * 16.0, 50}, 10, 11), coat);
  QPainterPath body;
  body.moveTo(-11, 8);
  body.cubicTo(-22, 16, -24, 42, -20, 60);
  body.lineTo(20, 60);
  body.cubicTo(24, 42, 22, 16, 11, 8);
  body.closeSubpath();
  FillFur(p, body, coat);
  if (coat.white.isValid())
    FillInside(p, body, Ellipse({0, 26}, 9.5, 18), coat.white);
  if (coat.stripes.isValid()) {
    QPainterPath stripes;
    for (int side : {-1, 1})
      for (int i = 0; i < 3; ++i) {
        stripes.moveTo(side * 23, 24 + i * 9);
        stripes.quadTo(side * 17, 26 + i * 9, side * 14, 30 + i * 9);
      }
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    Stroke(p, stripes, coat.stripes, 2.4);
    p.restore();
  }
  // Front legs.
  QPainterPath legs;
  for (int side : {-1, 1}) {
    legs.moveTo(side * 4, 34);
    legs.lineTo(side * 4, 58);
    legs.moveTo(side * 13, 34);
    legs.lineTo(side * 13, 58);
  }
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  Stroke(p, legs, Alpha(coat.line, 0.6), 0.8);
  p.restore();
  for (int side : {-1, 1})
    DrawPaw(p, {side * 8.5, 59}, coat);
  if (!tailHangs) {
    QPainterPath tail;
    tail.moveTo(22, 56);
    tail.cubicTo(34, 56, 36, 66, 24, 66);
    tail.lineTo(-4, 65);
    DrawTail(p, tail, 6, coat);
  }
  DrawHead(p, coat, false);
}

// --- The five pictures, in canvas pixels ------------------------------------------------------

void FillVertical(QPainter& p, const QRectF& area, const QColor& top, const QColor& bottom)
{
  QLinearGradient g(area.topLeft(), area.bottomLeft());
  g.setColorAt(0.0, top);
  g.setColorAt(1.0, bottom);
  p.fillRect(area, g);
}

// 11: a ginger tabby sitting on a round rug against a warm wall.
void DrawGingerOnRug(QPainter& p, QSize size)
{
  const qreal w = size.width();
  const qreal h = size.height();
  FillVertical(p, QRectF(0, 0, w, h * 0.72), QColor(255, 240, 214), QColor(250, 222, 186));
  FillVertical(p, QRectF(0, h * 0.72, w, h * 0.28), QColor(200, 150, 100), QColor(180, 130, 86));
  // Wallpaper dots.
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 6; ++col)
      Fill(p, Ellipse({9.0 + col * 18 + (row % 2) * 9, 8.0 + row * 15}, 1.6, 1.6),
           QColor(240, 200, 150));
  Fill(p, Ellipse({w / 2, h - 13}, 46, 10), QColor(70, 150, 150), QColor(40, 110, 110), 1.0);
  Stroke(p, Ellipse({w / 2, h - 13}, 38, 7), QColor(240, 210, 120), 1.4);
  p.save();
  p.translate(w / 2, 30);
  p.scale(0.98, 0.98);
  DrawSittingCat(p, kGinger, false);
  p.restore();
}

// 12: a grey tabby asleep, curled up on a round cushion.
void DrawSleepingTabby(QPainter& p, QSize size)
{
  const qreal w = size.width();
  const qreal h = size.height();
  FillVertical(p, QRectF(0, 0, w, h), QColor(214, 226, 246), QColor(190, 206, 236));
  // The cushion with its button.
  Fill(p, Ellipse({w / 2, h * 0.66}, 50, 24), QColor(200, 90, 120), QColor(150, 60, 90), 1.0);
  Fill(p, Ellipse({w / 2, h * 0.63}, 44, 18), QColor(222, 116, 146));

  const Coat& coat = kGreyTabby;
  p.save();
  p.translate(w / 2 + 2, h * 0.58);
  // Body: a round loaf with the haunch on the right and the tail wrapped round the front.
  QPainterPath body;
  body.addEllipse(QPointF(4, 0), 34, 20);
  FillFur(p, body, coat);
  QPainterPath stripes;
  for (int i = 0; i < 5; ++i) {
    stripes.moveTo(-10 + i * 9, -20);
    stripes.quadTo(-6 + i * 9, -10, -9 + i * 9, -2);
  }
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  Stroke(p, stripes, coat.stripes, 2.4);
  p.restore();
  FillFur(p, Ellipse({24, 2}, 13, 12), coat);
  QPainterPath tail;
  tail.moveTo(34, 10);
  tail.cubicTo(30, 22, 0, 22, -22, 16);
  DrawTail(p, tail, 7, coat);
  DrawPaw(p, {-14, 15}, coat);
  // The head rests on the left, tipped towards the cushion.
  p.translate(-20, -4);
  p.rotate(-12);
  p.scale(0.78, 0.78);
  DrawHead(p, coat, true);
  p.restore();

  // Z's of sleep.
  QPainterPath z;
  const auto addZ = [&z](QPointF at, qreal s) {
    z.moveTo(at);
    z.lineTo(at + QPointF(s, 0));
    z.lineTo(at + QPointF(0, s));
    z.lineTo(at + QPointF(s, s));
  };
  addZ({20, 16}, 6);
  addZ({30, 6}, 4.5);
  addZ({38, 0}, 3.5);
  Stroke(p, z, QColor(90, 100, 150), 1.2);
}

// 13: a black-and-white cat lying on the floor, head up, with a ball of wool.
void DrawLyingTuxedo(QPainter& p, QSize size)
{
  const qreal w = size.width();
  const qreal h = size.height();
  FillVertical(p, QRectF(0, 0, w, h * 0.62), QColor(236, 226, 246), QColor(222, 208, 238));
  FillVertical(p, QRectF(0, h * 0.62, w, h * 0.38), QColor(214, 170, 120), QColor(196, 150, 104));
  QPainterPath boards;
  for (int i = 1; i < 3; ++i) {
    boards.moveTo(0, h * 0.62 + i * 11);
    boards.lineTo(w, h * 0.62 + i * 11);
  }
  Stroke(p, boards, QColor(180, 134, 90), 0.8);

  const Coat& coat = kTuxedo;
  p.save();
  p.translate(w * 0.4, h * 0.38);
  p.scale(0.95, 0.95);
  // Tail first, round the back of the body, then haunch, body, chest, paws and head.
  QPainterPath tail;
  tail.moveTo(58, 30);
  tail.cubicTo(76, 32, 80, 20, 74, 10);
  DrawTail(p, tail, 6.5, coat);
  QPainterPath body;
  body.moveTo(-8, 8);
  body.cubicTo(10, -4, 50, -6, 62, 14);
  body.cubicTo(68, 26, 60, 40, 44, 40);
  body.lineTo(-4, 40);
  body.cubicTo(-16, 40, -18, 20, -8, 8);
  body.closeSubpath();
  FillFur(p, body, coat);
  FillFur(p, Ellipse({48, 28}, 15, 12), coat);
  FillInside(p, body, Ellipse({0, 30}, 12, 14), coat.white);
  for (int side : {-1, 1}) {
    QPainterPath leg;
    leg.addRoundedRect(QRectF(-10 + side * 8.5 - 5, 30, 10, 12), 4, 4);
    Fill(p, leg, coat.white, coat.line, 1.0);
  }
  DrawPaw(p, {-18.5, 42}, coat);
  DrawPaw(p, {-1.5, 42}, coat);
  p.translate(-8, -2);
  DrawHead(p, coat, false);
  p.restore();

  // A ball of wool with a loose end.
  const QPointF ball(w * 0.16, h * 0.8);
  Fill(p, Ellipse(ball, 10, 10), QColor(90, 150, 220), QColor(50, 100, 170), 1.0);
  QPainterPath wraps;
  wraps.moveTo(ball + QPointF(-8, -5));
  wraps.quadTo(ball + QPointF(0, 2), ball + QPointF(5, 8.5));
  wraps.moveTo(ball + QPointF(-9.5, 1));
  wraps.quadTo(ball + QPointF(-3, 5), ball + QPointF(-1, 10));
  wraps.moveTo(ball + QPointF(-3, -9.5));
  wraps.quadTo(ball + QPointF(5, -3), ball + QPointF(9.5, 3));
  wraps.moveTo(ball + QPointF(10, 2));
  wraps.cubicTo(ball + QPointF(18, 8), ball + QPointF(24, 2), ball + QPointF(30, 10));
  Stroke(p, wraps, QColor(50, 100, 170), 0.9);
}

// 14: a calico kitten peeping out of a cardboard box.
void DrawCalicoInBox(QPainter& p, QSize size)
{
  const qreal w = size.width();
  const qreal h = size.height();
  FillVertical(p, QRectF(0, 0, w, h * 0.7), QColor(214, 240, 226), QColor(196, 230, 212));
  FillVertical(p, QRectF(0, h * 0.7, w, h * 0.3), QColor(160, 196, 170), QColor(140, 180, 154));

  const QColor card(214, 168, 108);
  const QColor cardDark(170, 124, 70);
  const QColor cardLine(120, 84, 44);
  const qreal left = 24;
  const qreal right = w - 24;
  const qreal top = 74;
  const qreal bottom = h - 8;
  // The opening, its back flaps, and the dark inside.
  QPainterPath backFlap;
  backFlap.moveTo(left + 10, top - 10);
  backFlap.lineTo(left + 20, top - 30);
  backFlap.lineTo(right - 20, top - 30);
  backFlap.lineTo(right - 10, top - 10);
  backFlap.closeSubpath();
  Fill(p, backFlap, cardDark, cardLine, 1.0);
  QPainterPath opening;
  opening.moveTo(left, top);
  opening.lineTo(left + 10, top - 10);
  opening.lineTo(right - 10, top - 10);
  opening.lineTo(right, top);
  opening.closeSubpath();
  Fill(p, opening, QColor(110, 76, 40), cardLine, 1.0);

  const Coat& coat = kCalico;
  p.save();
  p.translate(w / 2, top - 22);
  p.scale(1.35, 1.35);
  QPainterPath chest;
  chest.addRoundedRect(QRectF(-15, 6, 30, 30), 12, 12);
  FillFur(p, chest, coat);
  FillInside(p, chest, Ellipse({14, 20}, 8, 12), coat.patch);
  DrawHead(p, coat, false);
  p.restore();

  // The front of the box and the kitten's paws over its edge.
  QPainterPath front;
  front.addRect(QRectF(left, top, right - left, bottom - top));
  Fill(p, front, card, cardLine, 1.0);
  QPainterPath tape;
  tape.addRect(QRectF(w / 2 - 7, top, 14, 22));
  Fill(p, tape, QColor(200, 150, 90, 200));
  for (int side : {-1, 1})
    DrawPaw(p, {w / 2 + side * 14, top + 1}, coat);
  // The side flaps stand open, hinged on the short edges of the opening.
  for (int side : {-1, 1}) {
    const qreal edge = side < 0 ? left : right;
    QPainterPath flap;
    flap.moveTo(edge, top);
    flap.lineTo(edge - side * 10, top - 10);
    flap.lineTo(edge + side * 6, top - 30);
    flap.lineTo(edge + side * 16, top - 16);
    flap.closeSubpath();
    Fill(p, flap, Lighter(card, 0.12), cardLine, 1.0);
  }
}

// 15: a black cat on a windowsill at night, the moon and stars behind it, its tail hanging down.
void DrawBlackCatAtNight(QPainter& p, QSize size)
{
  const qreal w = size.width();
  const qreal h = size.height();
  p.fillRect(QRectF(0, 0, w, h), QColor(232, 214, 190));
  const QRectF window(12, 8, w - 24, 104);
  FillVertical(p, window, QColor(26, 40, 90), QColor(60, 80, 150));
  Fill(p, Ellipse({window.right() - 20, window.top() + 20}, 11, 11), QColor(250, 244, 200));
  Fill(p, Ellipse({window.right() - 15, window.top() + 17}, 10, 10), QColor(40, 56, 112));
  const std::array<QPointF, 7> stars{{{0.12, 0.1}, {0.3, 0.25}, {0.5, 0.08}, {0.2, 0.5},
                                      {0.85, 0.55}, {0.62, 0.35}, {0.08, 0.8}}};
  for (const QPointF& s : stars)
    Fill(p, Ellipse({window.left() + s.x() * window.width(), window.top() + s.y() * window.height()},
                    0.9, 0.9),
         QColor(255, 255, 230));
  // Window frame with its cross bars.
  QPainterPath frame;
  frame.addRect(window);
  frame.moveTo(window.center().x(), window.top());
  frame.lineTo(window.center().x(), window.bottom());
  frame.moveTo(window.left(), window.top() + window.height() * 0.45);
  frame.lineTo(window.right(), window.top() + window.height() * 0.45);
  Stroke(p, frame, QColor(250, 250, 246), 3.0);

  // The sill, with the cat on it.
  const qreal sillTop = window.bottom();
  QPainterPath sill;
  sill.addRoundedRect(QRectF(4, sillTop, w - 8, 9), 2, 2);
  Fill(p, sill, QColor(250, 250, 246), QColor(180, 170, 160), 1.0);
  p.save();
  p.translate(w / 2, sillTop - 56);
  p.scale(0.93, 0.93);
  DrawSittingCat(p, kBlack, true);
  p.restore();
}

}  // namespace

void DrawCat(QPainter& p, QSize size, int which)
{
  switch (which) {
    case 0: DrawGingerOnRug(p, size); break;
    case 1: DrawSleepingTabby(p, size); break;
    case 2: DrawLyingTuxedo(p, size); break;
    case 3: DrawCalicoInBox(p, size); break;
    default: DrawBlackCatAtNight(p, size); break;
  }
}

}  // namespace pelrin::art
