#pragma once

// Keeps a top-level window within the free area of its screen (the screen less its panels): a
// window larger than that area is made smaller, and one that would reach past an edge is moved in.
// A window's frame is taken into account once it is shown; before, a usual frame is assumed.

class QWidget;

void FitInsideScreen(QWidget& window);
