// Bitmap 5, the About box's picture: an old wind-up gramophone, a record on its turntable, a
// brass morning-glory horn, and a hand coming in from the right to turn the crank.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include "res/art/drawings.h"
#include "res/art/paintkit.h"

namespace pelrin::art {
namespace {

const QColor kBackdrop(250, 242, 222);
const QColor kWood(150, 88, 42);
const QColor kWoodLight(190, 122, 64);
const QColor kWoodDark(92, 50, 22);
const QColor kBrass(226, 178, 62);
const QColor kBrassLight(250, 222, 132);
const QColor kBrassDark(150, 102, 28);
const QColor kRecord(28, 28, 30);
const QColor kSkin(242, 196, 160);
const QColor kSkinDark(196, 140, 104);
const QColor kSleeve(52, 78, 140);

void DrawCabinet(QPainter& p)
{
  // Shadow on the table, then the box with its lid edge, front panel and feet.
  Fill(p, Ellipse({28, 55.5}, 24, 2.5), QColor(0, 0, 0, 40));
  Fill(p, QPainterPath([] {
         QPainterPath feet;
         feet.addRect(10, 52, 4, 3);
         feet.addRect(41, 52, 4, 3);
         return feet;
       }()),
       kWoodDark);
  QPainterPath box;
  box.addRoundedRect(QRectF(7, 36, 41, 17), 1.5, 1.5);
  Fill(p, box, kWood, kWoodDark, 1.0);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(12, 41, 31, 9), 1.5, 1.5);
  Fill(p, panel, kWoodLight, kWoodDark, 0.8);
  Fill(p, Ellipse({27.5, 45.5}, 2.2, 1.6), kBrass, kBrassDark, 0.6);
  // The lid's edge: a lighter strip along the top.
  Fill(p, QPainterPath([] {
         QPainterPath lid;
         lid.addRect(7.5, 36.5, 40, 2.5);
         return lid;
       }()),
       kWoodLight);
}

void DrawTurntable(QPainter& p)
{
  Fill(p, Ellipse({27.5, 36}, 18, 4.4), kWoodDark);
  Fill(p, Ellipse({27.5, 35.2}, 16.5, 3.8), kRecord);
  Stroke(p, Ellipse({27.5, 35.2}, 12.5, 2.8), QColor(90, 90, 96), 0.5);
  Stroke(p, Ellipse({27.5, 35.2}, 9, 2.0), QColor(90, 90, 96), 0.5);
  Fill(p, Ellipse({27.5, 35.2}, 4.2, 1.2), QColor(206, 44, 40));
  Fill(p, Ellipse({27.5, 34.9}, 0.8, 0.5), kBrassLight);
  // A glint on the record.
  Stroke(p, QPainterPath([] {
           QPainterPath glint;
           glint.moveTo(14, 34.2);
           glint.quadTo(18, 32.4, 23, 32.0);
           return glint;
         }()),
         QColor(255, 255, 255, 120), 0.7);
}

// The horn rises from a post at the back right and opens to the upper left.
void DrawHorn(QPainter& p)
{
  // Post and tone arm with its sound box resting on the record.
  QPainterPath post;
  post.addRect(QRectF(41, 28, 3, 8));
  Fill(p, post, kBrassDark);
  QPainterPath arm;
  arm.moveTo(42.5, 30);
  arm.cubicTo(39, 29, 36, 30, 35, 33.5);
  Stroke(p, arm, kBrassDark, 1.8);
  Fill(p, Ellipse({34.6, 33.6}, 1.9, 1.4), QColor(200, 200, 205), QColor(90, 90, 96), 0.5);

  // The horn's body: a neck that bends up and flares to the rim.
  QPainterPath body;
  body.moveTo(41, 30);
  body.cubicTo(41, 26, 40, 24, 37, 22);
  body.cubicTo(33, 20, 30, 24, 22, 25);
  body.lineTo(27, 6);
  body.cubicTo(32, 11, 37, 14, 40, 18);
  body.cubicTo(43, 21, 44, 25, 44, 30);
  body.closeSubpath();
  QLinearGradient shine(QPointF(30, 26), QPointF(38, 12));
  shine.setColorAt(0.0, kBrassDark);
  shine.setColorAt(0.5, kBrass);
  shine.setColorAt(1.0, kBrassLight);
  p.setPen(QPen(kBrassDark, 0.8));
  p.setBrush(shine);
  p.drawPath(body);

  // The rim and the bell's inside, seen from the front-left, with the seams of its petals.
  QTransform tilt;
  tilt.translate(19, 15);
  tilt.rotate(20);
  const QPainterPath rim = tilt.map(Ellipse({0, 0}, 8.5, 13));
  Fill(p, rim, kBrassLight, kBrassDark, 1.0);
  const QPainterPath inside = tilt.map(Ellipse({1.2, 0.3}, 6.6, 11));
  QRadialGradient depth(tilt.map(QPointF(3, 0.5)), 10);
  depth.setColorAt(0.0, QColor(110, 70, 20));
  depth.setColorAt(0.35, kBrassDark);
  depth.setColorAt(1.0, kBrass);
  p.setPen(Qt::NoPen);
  p.setBrush(depth);
  p.drawPath(inside);
  for (int i = 0; i < 6; ++i) {
    QPainterPath seam;
    const QTransform turn = QTransform().rotate(i * 60.0 + 30);
    seam.moveTo(tilt.map(QPointF(2.6, 0.4)));
    seam.lineTo(tilt.map(turn.map(QPointF(0, 11.5)) * QTransform::fromScale(0.56, 1.0)
                            + QPointF(1.2, 0.3)));
    Stroke(p, seam, Alpha(kBrassDark, 0.7), 0.5);
  }
}

// The crank comes out of the cabinet's right side; a hand in a blue sleeve turns it.
void DrawCrankAndHand(QPainter& p)
{
  // Two arcs round the crank show that it is turning.
  QPainterPath turning;
  turning.arcMoveTo(QRectF(47, 35, 14, 14), 110);
  turning.arcTo(QRectF(47, 35, 14, 14), 110, 70);
  turning.arcMoveTo(QRectF(47, 35, 14, 14), 250);
  turning.arcTo(QRectF(47, 35, 14, 14), 250, 60);
  Stroke(p, turning, QColor(150, 120, 90), 0.6);

  QPainterPath crank;
  crank.moveTo(48, 44);
  crank.lineTo(53, 44);
  crank.lineTo(56.5, 39.5);
  Stroke(p, crank, QColor(70, 70, 76), 1.5);
  Fill(p, Ellipse({48.3, 44}, 1.2, 1.8), kBrassDark);

  // Sleeve and cuff, entering from the right edge.
  QPainterPath sleeve;
  sleeve.moveTo(76, 32);
  sleeve.lineTo(65, 35.5);
  sleeve.lineTo(66, 44);
  sleeve.lineTo(76, 47);
  sleeve.closeSubpath();
  Fill(p, sleeve, kSleeve, QColor(30, 44, 90), 0.8);
  QPainterPath cuff;
  cuff.moveTo(66, 35);
  cuff.lineTo(63.2, 36);
  cuff.lineTo(64.2, 44.6);
  cuff.lineTo(67, 44.4);
  cuff.closeSubpath();
  Fill(p, cuff, QColor(250, 250, 250), QColor(170, 170, 180), 0.6);

  // The hand: a fist closed round the crank's knob, thumb on top.
  QPainterPath fist;
  fist.moveTo(63.5, 36.5);
  fist.cubicTo(61, 35.5, 57.5, 36, 56.5, 38);
  fist.cubicTo(55.3, 40.5, 55.8, 43.5, 58.5, 44.2);
  fist.cubicTo(60.5, 44.8, 63, 44.4, 64.2, 43.8);
  fist.closeSubpath();
  Fill(p, fist, kSkin, kSkinDark, 0.8);
  QPainterPath knuckles;
  knuckles.moveTo(57.6, 40);
  knuckles.lineTo(60.3, 40.2);
  knuckles.moveTo(57.6, 42.1);
  knuckles.lineTo(60.3, 42.3);
  Stroke(p, knuckles, kSkinDark, 0.6);
  QPainterPath thumb;
  thumb.moveTo(62.5, 37.1);
  thumb.cubicTo(60.5, 36.7, 58.5, 37.1, 57.6, 38.3);
  Stroke(p, thumb, kSkinDark, 0.7);
}

// An eighth note with its stem's foot at `at`.
void DrawNote(QPainter& p, QPointF at, const QColor& colour)
{
  QTransform tilt;
  tilt.translate(at.x(), at.y());
  tilt.rotate(-20);
  Fill(p, tilt.map(Ellipse({0, 0}, 1.7, 1.2)), colour);
  QPainterPath stem;
  stem.moveTo(at + QPointF(1.5, -0.5));
  stem.lineTo(at + QPointF(1.5, -6.5));
  stem.quadTo(at + QPointF(2.5, -4.5), at + QPointF(4.2, -4.2));
  Stroke(p, stem, colour, 0.8);
}

}  // namespace

void DrawGramophone(QPainter& p, QSize size)
{
  QLinearGradient wall(QPointF(0, 0), QPointF(0, size.height()));
  wall.setColorAt(0.0, kBackdrop);
  wall.setColorAt(1.0, Mix(kBackdrop, QColor(210, 180, 140), 0.5));
  p.fillRect(QRectF(QPointF(0, 0), size), wall);

  DrawCabinet(p);
  DrawTurntable(p);
  DrawHorn(p);
  DrawCrankAndHand(p);
  DrawNote(p, {5, 36}, QColor(120, 80, 40));
  DrawNote(p, {52, 14}, QColor(120, 80, 40));
  DrawNote(p, {61, 24}, QColor(120, 80, 40));
}

}  // namespace pelrin::art
