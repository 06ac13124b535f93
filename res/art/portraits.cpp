// The girls' set: five head-and-shoulders portraits of young women in a flat, friendly style.
// Every portrait is drawn on a design grid 100 units wide and 150 high (head centred at 50, 62,
// shoulders from about y 110) and fitted into its canvas; the background fills the whole canvas.

#include <array>
#include <cmath>

#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include "res/art/drawings.h"
#include "res/art/paintkit.h"

namespace pelrin::art {
namespace {

// Picks the shapes drawn by both DrawHairBack and DrawHairFront, and the accessory DrawAccessories
// adds; Bun and UnderHat are the styles that get earrings.
enum class HairStyle { Long, Bob, Bun, Curly, UnderHat };
// Chooses the top's outline between the shoulders in DrawClothes and its decoration; Round and
// Stripes share one neckline curve.
enum class Neckline { Round, Stripes, Turtle, VNeck, Collar };
// Chooses the pattern DrawBackdrop paints over the gradient, in canvas pixels rather than design
// units.
enum class Backdrop { Dots, Clouds, Leaves, Rays, Meadow };

// One portrait's palette and choices. backTop and backBottom feed the background gradient, and
// Meadow reuses them for sky and hill; trim colours the rib, stripes, folds, buttons and hat band.
struct Girl {
  QColor skin;
  QColor hair;
  QColor eyes;
  QColor lips;
  QColor clothes;
  QColor trim;
  QColor backTop;
  QColor backBottom;
  HairStyle hairStyle;
  Neckline neckline;
  Backdrop backdrop;
  bool freckles;
  QRectF view;  // the part of the design grid that fills the canvas (fitted, bottom-aligned)
};

// Indexed by `which` in DrawPortrait. The third view narrows to x 10 to 90. The last, (-4, 10,
// 108, 118), ends at y 128, so FitView puts the design's y 128 on the canvas's bottom edge and
// everything lower falls outside it.
const std::array<Girl, 5> kGirls{{
    // Long brown hair, teal jumper, on pink with light dots.
    {QColor(250, 218, 196), QColor(112, 66, 36), QColor(70, 130, 80), QColor(214, 90, 100),
     QColor(40, 150, 150), QColor(30, 110, 112), QColor(250, 214, 222), QColor(240, 180, 196),
     HairStyle::Long, Neckline::Round, Backdrop::Dots, false, QRectF(0, 0, 100, 150)},
    // Fair bob, striped top, on a blue sky.
    {QColor(252, 224, 204), QColor(236, 196, 104), QColor(60, 120, 190), QColor(220, 96, 104),
     QColor(250, 250, 250), QColor(40, 60, 130), QColor(150, 206, 246), QColor(214, 236, 252),
     HairStyle::Bob, Neckline::Stripes, Backdrop::Clouds, false, QRectF(0, 0, 100, 150)},
    // Black hair in a bun, mustard polo neck, among leaves.
    {QColor(240, 204, 170), QColor(36, 30, 34), QColor(80, 50, 30), QColor(200, 70, 80),
     QColor(224, 170, 40), QColor(184, 130, 20), QColor(224, 240, 210), QColor(186, 220, 170),
     HairStyle::Bun, Neckline::Turtle, Backdrop::Leaves, false, QRectF(10, 0, 80, 150)},
    // Red curls and freckles, blue dress, on warm rays.
    {QColor(252, 222, 200), QColor(200, 88, 36), QColor(90, 130, 60), QColor(214, 84, 84),
     QColor(70, 110, 190), QColor(50, 80, 150), QColor(255, 236, 170), QColor(252, 200, 140),
     HairStyle::Curly, Neckline::VNeck, Backdrop::Rays, true, QRectF(0, 0, 100, 150)},
    // Dark hair under a straw hat, white blouse, in a summer meadow.
    {QColor(176, 116, 80), QColor(50, 32, 24), QColor(60, 36, 20), QColor(180, 70, 70),
     QColor(252, 252, 248), QColor(220, 90, 90), QColor(150, 204, 244), QColor(120, 190, 90),
     HairStyle::UnderHat, Neckline::Collar, Backdrop::Meadow, false, QRectF(-4, 10, 108, 118)},
}};

// Mix towards opaque black: Darker((250,218,196), 0.25) gives (188,164,147), each channel times
// 0.75, rounded.
QColor Darker(const QColor& c, qreal amount)
{
  return Mix(c, QColor(0, 0, 0), amount);
}

// Mix towards opaque white, the same way as Darker.
QColor Lighter(const QColor& c, qreal amount)
{
  return Mix(c, QColor(255, 255, 255), amount);
}

// --- Backgrounds, drawn in canvas pixels over the whole canvas --------------------------------

void DrawBackdrop(QPainter& p, QSizeF size, const Girl& g)
{
  // Drawn before DrawPortrait sets the fitting transform, so the background covers the whole
  // canvas whatever the view's aspect.
  const qreal w = size.width();
  const qreal h = size.height();
  QLinearGradient ground(QPointF(0, 0), QPointF(0, h));
  ground.setColorAt(0.0, g.backTop);
  ground.setColorAt(1.0, g.backBottom);
  p.fillRect(QRectF(0, 0, w, h), ground);

  switch (g.backdrop) {
    case Backdrop::Dots: {
      // Soft out-of-focus lights.
      const std::array<QPointF, 7> spots{{{0.12, 0.1}, {0.85, 0.16}, {0.2, 0.42}, {0.9, 0.5},
                                          {0.08, 0.72}, {0.7, 0.06}, {0.95, 0.8}}};
      for (std::size_t i = 0; i < spots.size(); ++i) {
        // Radii cycle through 6, 9 and 12 percent of the width as i % 3 goes 0, 1, 2.
        const qreal r = w * (0.06 + 0.03 * static_cast<qreal>(i % 3));
        Fill(p, Ellipse({spots[i].x() * w, spots[i].y() * h}, r, r), QColor(255, 255, 255, 90));
      }
      break;
    }
    case Backdrop::Clouds: {
      // WindingFill makes the overlaps of the three ellipses count as inside, not holes, and
      // simplified() merges them into one outline.
      const auto cloud = [&](qreal cx, qreal cy, qreal s) {
        QPainterPath c;
        c.setFillRule(Qt::WindingFill);
        c.addEllipse(QPointF(cx, cy), 9 * s, 5 * s);
        c.addEllipse(QPointF(cx - 7 * s, cy + 2 * s), 6 * s, 4 * s);
        c.addEllipse(QPointF(cx + 7 * s, cy + 2 * s), 6 * s, 4 * s);
        Fill(p, c.simplified(), QColor(255, 255, 255, 230));
      };
      // The scale follows the canvas width: on a 110-pixel-wide canvas the first cloud's middle
      // ellipse has radii 9 by 5 pixels.
      cloud(w * 0.16, h * 0.12, w / 110.0);
      cloud(w * 0.86, h * 0.28, w / 130.0);
      cloud(w * 0.1, h * 0.55, w / 150.0);
      break;
    }
    case Backdrop::Leaves: {
      // Sprigs of leaves growing in from both sides.
      const auto sprig = [&](QPointF root, qreal angle, qreal s) {
        // Translate, rotate, scale: the sprig is drawn in local units with its stem running about
        // 22 units along +x from the root, then turned and sized into place.
        QTransform t;
        t.translate(root.x(), root.y());
        t.rotate(angle);
        t.scale(s, s);
        QPainterPath stem;
        stem.moveTo(0, 0);
        stem.quadTo(10, -4, 22, -2);
        Stroke(p, t.map(stem), QColor(90, 140, 70), 1.0 * s);
        for (int i = 0; i < 4; ++i) {
          const qreal x = 5 + i * 5;
          // Leaves alternate sides of the stem: i = 0 and 2 get side -1, whose leaf tips lie at y
          // -8, above the stem; i = 1 and 3 go below.
          const qreal side = (i % 2) ? 1 : -1;
          QPainterPath leaf;
          leaf.moveTo(x, -2);
          leaf.quadTo(x + 2, -2 + side * 6, x + 6, -2 + side * 6);
          leaf.quadTo(x + 4, -2 + side * 1.5, x, -2);
          Fill(p, t.map(leaf), QColor(110, 170, 80));
        }
      };
      // Roots sit on the left edge (x 0) or right edge (x w); the right-hand angles of 160 and 200
      // degrees turn those sprigs back into the canvas.
      sprig({0, h * 0.12}, 20, w / 40.0);
      sprig({w, h * 0.3}, 160, w / 40.0);
      sprig({0, h * 0.55}, -10, w / 44.0);
      sprig({w, h * 0.06}, 200, w / 48.0);
      break;
    }
    case Backdrop::Rays: {
      const QPointF centre(w * 0.5, h * 0.38);
      // Stepping i by 2 draws six 30-degree wedges with 30-degree gaps between them. Each wedge
      // side is 2h long, which reaches past the corners whenever the canvas is less than about 3.8
      // times as wide as tall.
      for (int i = 0; i < 12; i += 2) {
        QPainterPath ray;
        ray.moveTo(centre);
        const QTransform turn = QTransform().rotate(i * 30.0);
        ray.lineTo(centre + turn.map(QPointF(0, -2 * h)));
        ray.lineTo(centre + QTransform().rotate(i * 30.0 + 30).map(QPointF(0, -2 * h)));
        ray.closeSubpath();
        Fill(p, ray, QColor(255, 255, 255, 60));
      }
      break;
    }
    case Backdrop::Meadow: {
      // Sky above, a green hill with flowers below.
      QLinearGradient sky(QPointF(0, 0), QPointF(0, h * 0.6));
      sky.setColorAt(0.0, g.backTop);
      sky.setColorAt(1.0, Lighter(g.backTop, 0.5));
      p.fillRect(QRectF(0, 0, w, h), sky);
      // Both radii are taken from h, so the sun stays round on a canvas of any shape.
      Fill(p, Ellipse({w * 0.88, h * 0.16}, h * 0.1, h * 0.1), QColor(255, 236, 140));
      QPainterPath hill;
      // The hill's top runs from 62 percent height at the left edge to 60 percent at the right,
      // sagging to about 55 percent between.
      hill.moveTo(0, h * 0.62);
      hill.cubicTo(w * 0.3, h * 0.5, w * 0.6, h * 0.56, w, h * 0.6);
      hill.lineTo(w, h);
      hill.lineTo(0, h);
      hill.closeSubpath();
      Fill(p, hill, g.backBottom);
      const std::array<QPointF, 8> flowers{{{0.06, 0.75}, {0.14, 0.9}, {0.88, 0.72}, {0.95, 0.88},
                                            {0.8, 0.95}, {0.22, 0.68}, {0.03, 0.95}, {0.9, 0.64}}};
      for (std::size_t i = 0; i < flowers.size(); ++i) {
        const QPointF at(flowers[i].x() * w, flowers[i].y() * h);
        // Even indices get pink petals and odd ones white. The flower radii are fixed in pixels,
        // so flowers do not grow with the canvas.
        const QColor petal = (i % 2) ? QColor(255, 255, 255) : QColor(250, 120, 150);
        Fill(p, Ellipse(at, 1.6, 1.6), petal);
        Fill(p, Ellipse(at, 0.6, 0.6), QColor(250, 200, 40));
      }
      break;
    }
  }
}

// --- The figure, in design units ------------------------------------------------------------

QPainterPath FaceShape()
{
  // A closed egg of four cubics, top at y 34, chin at 89 and widest at x 28 and 72, the same
  // points the ears sit on.
  QPainterPath face;
  face.moveTo(50, 34);
  face.cubicTo(64, 34, 72, 44, 72, 60);
  face.cubicTo(72, 76, 62, 89, 50, 89);
  face.cubicTo(38, 89, 28, 76, 28, 60);
  face.cubicTo(28, 44, 36, 34, 50, 34);
  return face;
}

void DrawNeckAndShoulders(QPainter& p, const Girl& g)
{
  // Neck and shoulders in one shape. The neck starts at y 80, above the chin, so the face drawn
  // later hides its top. The shoulders widen to x 2 to 98 at the bottom edge, y 150.
  const QColor line = Darker(g.skin, 0.25);
  QPainterPath body;
  body.moveTo(43, 80);
  body.lineTo(42, 104);
  body.cubicTo(36, 110, 14, 112, 6, 122);
  body.lineTo(2, 150);
  body.lineTo(98, 150);
  body.lineTo(94, 122);
  body.cubicTo(86, 112, 64, 110, 58, 104);
  body.lineTo(57, 80);
  body.closeSubpath();
  Fill(p, body, g.skin, line, 0.8);
  // The chin's shadow on the neck.
  QPainterPath shade;
  // The shadow spans the neck's full width and dips to y 96 at the middle, where the chin is.
  shade.moveTo(43, 86);
  shade.quadTo(50, 96, 57, 86);
  shade.lineTo(57, 82);
  shade.lineTo(43, 82);
  shade.closeSubpath();
  Fill(p, shade, Darker(g.skin, 0.12));
}

void DrawClothes(QPainter& p, const Girl& g)
{
  const QColor line = Darker(g.clothes, 0.3);
  // The outline climbs the left shoulder to (36, 108). Every neckline case must end at (64, 108),
  // because the shared path continues from there down the right shoulder.
  QPainterPath top;
  top.moveTo(2, 150);
  top.lineTo(5, 124);
  top.cubicTo(12, 113, 28, 111, 36, 108);
  switch (g.neckline) {
    case Neckline::Round:
    case Neckline::Stripes:
      top.cubicTo(40, 120, 60, 120, 64, 108);
      break;
    case Neckline::VNeck:
      top.lineTo(50, 130);
      top.lineTo(64, 108);
      break;
    case Neckline::Collar:
      top.cubicTo(42, 116, 58, 116, 64, 108);
      break;
    case Neckline::Turtle:
      // The polo neck rises to y 88, covering the neck up to just under the chin.
      top.lineTo(40, 88);
      top.lineTo(60, 88);
      top.lineTo(64, 108);
      break;
  }
  top.cubicTo(72, 111, 88, 113, 95, 124);
  top.lineTo(98, 150);
  top.closeSubpath();
  Fill(p, top, g.clothes, line, 0.9);

  switch (g.neckline) {
    case Neckline::Round: {
      QPainterPath rib;
      rib.moveTo(36, 108);
      rib.cubicTo(40, 120, 60, 120, 64, 108);
      Stroke(p, rib, g.trim, 3.0);
      break;
    }
    case Neckline::Stripes: {
      // The clip keeps the stripes on the fabric. Stripes start at y 114, 122, 130, 138 and 146,
      // five bands 3.5 high; the outline is stroked again because the stripes painted over it.
      p.save();
      p.setClipPath(top);
      for (int y = 114; y < 150; y += 8)
        p.fillRect(QRectF(0, y, 100, 3.5), g.trim);
      p.restore();
      Stroke(p, top, line, 0.9);
      break;
    }
    case Neckline::Turtle: {
      // Folds of the polo neck.
      QPainterPath folds;
      folds.moveTo(40.5, 94);
      folds.quadTo(50, 97, 59.5, 94);
      folds.moveTo(41, 100);
      folds.quadTo(50, 103, 59, 100);
      Stroke(p, folds, g.trim, 1.2);
      break;
    }
    case Neckline::VNeck: {
      // A fine necklace with a small pendant.
      QPainterPath chain;
      chain.moveTo(42, 104);
      chain.quadTo(50, 118, 58, 104);
      Stroke(p, chain, QColor(230, 190, 90), 0.7);
      Fill(p, Ellipse({50, 112.5}, 1.6, 1.6), QColor(240, 200, 90), QColor(170, 120, 40), 0.5);
      break;
    }
    case Neckline::Collar: {
      // The two flaps mirror each other about x 50 and meet at (50, 115).
      for (int side : {-1, 1}) {
        QPainterPath collar;
        collar.moveTo(50, 115);
        collar.lineTo(50 + side * 15, 106);
        collar.lineTo(50 + side * 19, 112);
        collar.lineTo(50 + side * 5, 122);
        collar.closeSubpath();
        Fill(p, collar, Lighter(g.clothes, 0.5), Darker(g.clothes, 0.25), 0.8);
      }
      Fill(p, Ellipse({50, 126}, 1.5, 1.5), g.trim);
      Fill(p, Ellipse({50, 136}, 1.5, 1.5), g.trim);
      break;
    }
  }
}

// Drawn before the face, whose edge at x 28 and 72 covers the inner half of each ear.
void DrawEars(QPainter& p, const Girl& g)
{
  for (int side : {-1, 1})
    Fill(p, Ellipse({50 + side * 22.0, 64}, 3.6, 5.6), g.skin, Darker(g.skin, 0.25), 0.8);
}

void DrawEarrings(QPainter& p, const QColor& colour)
{
  // Earrings hang at y 71.5, below the ear centres at y 64, and half a unit further out.
  for (int side : {-1, 1})
    Fill(p, Ellipse({50 + side * 22.5, 71.5}, 1.5, 1.5), colour, Darker(colour, 0.3), 0.5);
}

void DrawFace(QPainter& p, const Girl& g)
{
  Fill(p, FaceShape(), g.skin, Darker(g.skin, 0.25), 0.8);

  // Rosy cheeks.
  for (int side : {-1, 1})
    Fill(p, Ellipse({50 + side * 13.0, 72.5}, 4.5, 2.6), QColor(240, 120, 120, 70));
  // Both cheeks get the same five offsets, not mirrored ones, each dot 12 units from the centre
  // line.
  if (g.freckles) {
    const std::array<QPointF, 5> dots{{{-2, -1}, {1, -2}, {3, 0}, {0, 1}, {-3, 1.5}}};
    for (int side : {-1, 1})
      for (const QPointF& d : dots)
        Fill(p, Ellipse({50 + side * 12.0 + d.x(), 70 + d.y()}, 0.55, 0.55),
             Darker(g.skin, 0.35));
  }

  // Eyes: iris with pupil and a catch light under a lash line, brows above.
  const QColor lash = Darker(g.hair, 0.5);
  // Eyes sit at x 40.5 and 59.5. Multiplying by `side` mirrors the lid and brow so their flicks
  // point outwards; the catch light always sits 0.9 to the right, so both eyes seem lit from one
  // side.
  for (int side : {-1, 1}) {
    const qreal cx = 50 + side * 9.5;
    Fill(p, Ellipse({cx, 64.2}, 4.2, 3.4), QColor(255, 255, 255));
    Fill(p, Ellipse({cx, 64.4}, 2.9, 3.2), g.eyes);
    Fill(p, Ellipse({cx, 64.6}, 1.5, 1.7), QColor(20, 16, 16));
    Fill(p, Ellipse({cx + 0.9, 63.2}, 0.85, 0.85), QColor(255, 255, 255));
    QPainterPath lid;
    // The lid runs from the inner corner over the eye to the outer corner, then flicks up and out
    // to (cx ± 6, 62.4).
    lid.moveTo(cx - side * 4.8, 64.6);
    lid.quadTo(cx, 59.2, cx + side * 4.8, 63.6);
    lid.lineTo(cx + side * 6.0, 62.4);
    Stroke(p, lid, lash, 1.3);
    QPainterPath brow;
    brow.moveTo(cx - side * 4.5, 57.2);
    brow.quadTo(cx + side * 0.5, 53.6, cx + side * 5.5, 56.2);
    Stroke(p, brow, Darker(g.hair, 0.2), 1.3);
  }

  // Nose and a smile.
  QPainterPath nose;
  nose.moveTo(50.5, 67);
  nose.quadTo(48.6, 72.4, 50.8, 72.8);
  Stroke(p, nose, Darker(g.skin, 0.28), 0.9);
  QPainterPath mouth;
  // Two curves enclose the mouth: the first dips to a control point at y 83.6 for the lower lip,
  // the second returns along a shallower curve through 80.2.
  mouth.moveTo(44.5, 78);
  mouth.quadTo(50, 83.6, 55.5, 78);
  mouth.quadTo(50, 80.2, 44.5, 78);
  mouth.closeSubpath();
  Fill(p, mouth, g.lips, Darker(g.lips, 0.25), 0.7);
}

// --- Hair: a mass behind the head and a part in front that frames the face -------------------

void DrawHairBack(QPainter& p, const Girl& g)
{
  // The back hair is drawn first, so the neck, clothes and face all cover it.
  const QColor line = Darker(g.hair, 0.3);
  QPainterPath back;
  switch (g.hairStyle) {
    case HairStyle::Long:
      back.moveTo(50, 27);
      back.cubicTo(72, 27, 80, 42, 79, 62);
      back.cubicTo(78, 86, 84, 110, 80, 128);
      back.cubicTo(70, 132, 62, 126, 60, 118);
      back.lineTo(40, 118);
      back.cubicTo(38, 126, 30, 132, 20, 128);
      back.cubicTo(16, 110, 22, 86, 21, 62);
      back.cubicTo(20, 42, 28, 27, 50, 27);
      break;
    case HairStyle::Bob:
      back.moveTo(50, 28);
      back.cubicTo(72, 28, 79, 44, 78, 62);
      back.cubicTo(78, 78, 80, 86, 78, 92);
      back.lineTo(22, 92);
      back.cubicTo(20, 86, 22, 78, 22, 62);
      back.cubicTo(21, 44, 28, 28, 50, 28);
      break;
    case HairStyle::Bun:
      // WindingFill lets the two ellipses, bun and head, overlap without a hole; simplified()
      // turns them into one outline.
      back.setFillRule(Qt::WindingFill);
      back.addEllipse(QPointF(50, 27), 13, 11);
      back.addEllipse(QPointF(50, 55), 24, 25);
      back = back.simplified();
      break;
    case HairStyle::Curly: {
      // A cloud of curls: a rounded mass whose edge is made of small circles of a few sizes.
      QPainterPath edge;
      edge.moveTo(40, 116);
      edge.cubicTo(30, 122, 18, 118, 18, 104);
      edge.cubicTo(18, 90, 14, 80, 17, 64);
      edge.cubicTo(18, 40, 30, 25, 50, 25);
      edge.cubicTo(70, 25, 82, 40, 83, 64);
      edge.cubicTo(86, 80, 82, 90, 82, 104);
      edge.cubicTo(82, 118, 70, 122, 60, 116);
      back = edge;
      back.closeSubpath();
      back.setFillRule(Qt::WindingFill);
      QPainterPath twists;
      constexpr int kCurls = 28;
      for (int i = 0; i <= kCurls; ++i) {
        const QPointF c = edge.pointAtPercent(static_cast<qreal>(i) / kCurls);
        // Because 7 % 3 is 1, i * 7 % 3 equals i % 3, so radii cycle through 5, 6 and 7.
        const qreal radius = 5.0 + (i * 7 % 3);
        back.addEllipse(c, radius, radius);
        const QRectF turn(c.x() - radius * 0.5, c.y() - radius * 0.4, radius, radius);
        // The % binds before the +: for i = 3, 111 % 90 is 21, so that twist's arc starts at 161
        // degrees and sweeps 200.
        twists.arcMoveTo(turn, 140 + i * 37 % 90);
        twists.arcTo(turn, 140 + i * 37 % 90, 200);
      }
      back = back.simplified();
      Fill(p, back, g.hair, line, 0.9);
      Stroke(p, twists, Darker(g.hair, 0.2), 0.8);
      // Curly has filled its own shape and drawn its twists, so it returns before the shared Fill
      // below.
      return;
    }
    case HairStyle::UnderHat:
      back.moveTo(50, 30);
      back.cubicTo(76, 30, 80, 50, 80, 70);
      back.cubicTo(82, 86, 86, 98, 80, 108);
      back.cubicTo(72, 112, 62, 106, 60, 100);
      back.lineTo(40, 100);
      back.cubicTo(38, 106, 28, 112, 20, 108);
      back.cubicTo(14, 98, 18, 86, 20, 70);
      back.cubicTo(20, 50, 24, 30, 50, 30);
      break;
  }
  Fill(p, back, g.hair, line, 0.9);
}

void DrawHairFront(QPainter& p, const Girl& g)
{
  // The front hair is drawn over the face. Each closed outline's inner curve forms the opening the
  // face shows through, with strand lines stroked on top.
  const QColor line = Darker(g.hair, 0.3);
  const QColor strand = Lighter(g.hair, 0.22);
  QPainterPath front;
  QPainterPath strands;
  switch (g.hairStyle) {
    case HairStyle::Long:
      // Parted on the left, swept across the forehead, falling past the cheeks.
      front.moveTo(27, 84);
      front.cubicTo(22, 60, 26, 31, 50, 30);
      front.cubicTo(74, 31, 78, 60, 73, 84);
      front.cubicTo(72, 70, 70, 56, 66, 50);
      front.cubicTo(58, 50, 46, 44, 42, 38);
      front.cubicTo(40, 46, 34, 52, 31, 58);
      front.cubicTo(30, 68, 29, 76, 27, 84);
      strands.moveTo(42, 34);
      strands.cubicTo(56, 36, 68, 44, 72, 62);
      strands.moveTo(38, 36);
      strands.cubicTo(30, 44, 27, 60, 27, 76);
      break;
    case HairStyle::Bob:
      // A straight fringe.
      front.moveTo(25, 86);
      front.cubicTo(20, 60, 26, 30, 50, 30);
      front.cubicTo(74, 30, 80, 60, 75, 86);
      front.cubicTo(73, 76, 71, 64, 71, 52);
      front.cubicTo(64, 54, 36, 54, 29, 52);
      front.cubicTo(29, 64, 27, 76, 25, 86);
      strands.moveTo(40, 34);
      strands.lineTo(38, 51);
      strands.moveTo(50, 32);
      strands.lineTo(50, 52);
      strands.moveTo(60, 34);
      strands.lineTo(62, 51);
      break;
    case HairStyle::Bun:
      // Smoothly drawn back, with one loose lock at each temple.
      front.moveTo(28, 60);
      front.cubicTo(26, 42, 36, 32, 50, 32);
      front.cubicTo(64, 32, 74, 42, 72, 60);
      front.cubicTo(68, 48, 60, 42, 50, 42);
      front.cubicTo(40, 42, 32, 48, 28, 60);
      strands.moveTo(28.5, 56);
      strands.cubicTo(26, 64, 30, 70, 28, 76);
      strands.moveTo(71.5, 56);
      strands.cubicTo(74, 64, 70, 70, 72, 76);
      strands.moveTo(42, 22);
      strands.quadTo(50, 18, 58, 24);
      strands.moveTo(40, 28);
      strands.quadTo(50, 33, 60, 28);
      break;
    case HairStyle::Curly: {
      const std::array<QPointF, 5> fringe{{{34, 42}, {42, 37}, {51, 36}, {60, 38}, {67, 43}}};
      front.setFillRule(Qt::WindingFill);
      for (const QPointF& c : fringe)
        front.addEllipse(c, 6.5, 6);
      front = front.simplified();
      break;
    }
    case HairStyle::UnderHat:
      front.moveTo(28, 74);
      front.cubicTo(26, 56, 30, 40, 50, 40);
      front.cubicTo(70, 40, 74, 56, 72, 74);
      front.cubicTo(70, 60, 66, 52, 56, 49);
      front.cubicTo(48, 50, 40, 50, 36, 46);
      front.cubicTo(32, 54, 30, 62, 28, 74);
      break;
  }
  // For Curly and UnderHat `strands` stays empty, so the strokes below draw nothing.
  Fill(p, front, g.hair, line, 0.9);
  // The Bun's temple locks and bun lines lie mostly outside the filled shape, so they get a wide
  // hair-coloured stroke first for body, then the lighter highlight over it.
  if (g.hairStyle == HairStyle::Bun)
    Stroke(p, strands, g.hair, 1.4);
  Stroke(p, strands, strand, 0.8);
}

void DrawAccessories(QPainter& p, const Girl& g)
{
  // Accessories come last, over the hair; UnderHat's hat brim and crown cover the front hair's top
  // at y 40.
  switch (g.hairStyle) {
    case HairStyle::Long: {
      // A slim headband across the crown.
      QPainterPath band;
      band.moveTo(28.5, 50);
      band.cubicTo(30, 36, 40, 30.5, 50, 30.5);
      band.cubicTo(60, 30.5, 70, 36, 71.5, 50);
      Stroke(p, band, QColor(240, 240, 244), 2.2);
      break;
    }
    case HairStyle::Bob: {
      // A red hair clip above the fringe.
      QPainterPath clip;
      clip.addRoundedRect(QRectF(60, 39, 9, 3.4), 1.5, 1.5);
      // The clip is rotated -25 degrees about its own centre: (60 + 9/2, 39 + 3.4/2) gives (64.5,
      // 40.7).
      Fill(p, QTransform().translate(64.5, 40.7).rotate(-25).translate(-64.5, -40.7).map(clip),
           QColor(220, 50, 60), QColor(150, 30, 40), 0.6);
      break;
    }
    case HairStyle::Bun: {
      DrawEarrings(p, QColor(240, 200, 80));
      break;
    }
    case HairStyle::Curly: {
      // A flower tucked in the curls.
      const QPointF centre(70, 42);
      for (int i = 0; i < 5; ++i) {
        // Five petals 72 degrees apart, each centred 3.4 units from the flower's middle.
        const QPointF petal = centre + QTransform().rotate(i * 72.0).map(QPointF(0, -3.4));
        Fill(p, Ellipse(petal, 2.6, 2.6), QColor(255, 250, 250), QColor(220, 200, 200), 0.5);
      }
      Fill(p, Ellipse(centre, 1.8, 1.8), QColor(250, 200, 50));
      break;
    }
    case HairStyle::UnderHat: {
      DrawEarrings(p, QColor(240, 200, 80));
      // A straw sun hat with a red band.
      const QColor straw(236, 200, 120);
      const QColor strawLine(170, 130, 60);
      QPainterPath brim;
      brim.addEllipse(QPointF(50, 40), 42, 9);
      Fill(p, brim, straw, strawLine, 0.9);
      QPainterPath crown;
      crown.moveTo(29, 41);
      crown.cubicTo(28, 18, 72, 18, 71, 41);
      crown.quadTo(50, 46, 29, 41);
      Fill(p, crown, straw, strawLine, 0.9);
      QPainterPath band;
      band.moveTo(29.5, 37);
      band.quadTo(50, 42, 70.5, 37);
      band.lineTo(70.8, 41);
      band.quadTo(50, 46, 29.2, 41);
      band.closeSubpath();
      Fill(p, band, g.trim);
      break;
    }
  }
}

// Maps the girl's view of the design grid into the canvas: as large as fits, centred across,
// standing on the bottom edge.
QTransform FitView(QSizeF canvas, const QRectF& view)
{
  // The smaller ratio makes the whole view fit. The transforms apply last-first: shift the view's
  // corner to the origin, scale, then offset. For a 200 x 150 canvas and view (0, 0, 100, 150) the
  // scale is 1, x is offset by 50 and y by 0, so the figure stands centred on the bottom edge.
  const qreal scale = qMin(canvas.width() / view.width(), canvas.height() / view.height());
  QTransform t;
  t.translate((canvas.width() - view.width() * scale) / 2, canvas.height() - view.height() * scale);
  t.scale(scale, scale);
  t.translate(-view.left(), -view.top());
  return t;
}

}  // namespace

void DrawPortrait(QPainter& p, QSize size, int which)
{
  // at() throws std::out_of_range for any `which` outside 0 to 4.
  const Girl& g = kGirls.at(static_cast<std::size_t>(which));
  DrawBackdrop(p, size, g);
  p.save();
  // Passing true composes the fit with whatever transform the caller already set; restore() undoes
  // it and the pen and brush changes.
  p.setTransform(FitView(size, g.view), true);
  // The drawing order is the layering: back hair, body, clothes, ears, face, front hair,
  // accessories, each covering what came before.
  DrawHairBack(p, g);
  DrawNeckAndShoulders(p, g);
  DrawClothes(p, g);
  DrawEars(p, g);
  DrawFace(p, g);
  DrawHairFront(p, g);
  DrawAccessories(p, g);
  p.restore();
}

}  // namespace pelrin::art
