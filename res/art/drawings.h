#pragma once
// The drawings behind the bitmaps and icons. Each paints the whole of a canvas of `size`.

#include <QColor>
#include <QPainter>
#include <QSize>

namespace pelrin::art {

// The About box's picture: a wind-up gramophone with a record and a hand turning the crank.
void DrawGramophone(QPainter& p, QSize size);

// Portrait `which` (0 to 4) of the girls' set.
void DrawPortrait(QPainter& p, QSize size, int which);

// Picture `which` (0 to 4) of the cats' set.
void DrawCat(QPainter& p, QSize size, int which);

// The icon design, "PELRIN" above a crossed-out "123", on `ground`, filling `size` x `size`.
void DrawIconDesign(QPainter& p, int size, const QColor& ground);

}  // namespace pelrin::art
