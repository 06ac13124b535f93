#pragma once

// Keeps a top-level window within the free area of its screen (the screen less its panels): a
// window larger than that area is made smaller, and one that would reach past an edge is moved in,
// so that its title bar and its buttons are on the screen. A window's frame is taken into account
// once the window manager has framed it; before, a usual frame is assumed, and the window is
// fitted again when its frame first shows.

#include <QSize>

class QWidget;

void FitInsideScreen(QWidget& window);

// The largest size the window may have (its frame not counted) on its screen's free area.
QSize FreeSizeFor(const QWidget& window);

// Places the window centred over the window of over, then fits it inside the screen.
void CentreOver(QWidget& window, const QWidget& over);
