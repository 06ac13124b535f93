#pragma once

// Dialog units: template rectangles are measured in units of the dialog font, as on the original
// platform. A horizontal unit is a quarter of the font's average letter width, a vertical unit an
// eighth of its height.

#include <QFont>
#include <QRect>

struct DialogBaseUnits {
    int width = 0;   // average width of the 52 letters A-Z a-z, rounded
    int height = 0;  // the font's line height
};

// The font of every dialog: the system's sans serif at points (8 for all templates).
QFont DialogFont(int points = 8);

// The base units of font.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// The base units of DialogFont(); computed once.
DialogBaseUnits DialogFontBaseUnits();

// The one conversion from dialog units to pixels: x and width scale by units.width / 4, y and
// height by units.height / 8, each rounded to the nearest pixel (halves away from zero).
QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits units);
