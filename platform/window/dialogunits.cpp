/*
 * Turns dialog-template rectangles into pixels: the dialog font is measured once for its base
 * units, and each coordinate is scaled by them and rounded.
 */
#include "platform/window/dialogunits.h"

#include <QFontMetrics>

#include <cmath>

namespace {

// value * numerator / denominator rounded to the nearest integer, halves away from zero.
int ScaleRounded(int value, int numerator, int denominator)
{
    // The product is taken in double so that it cannot overflow int; e.g. 10 * 13 / 8 = 16.25
    // gives 16, and 5 * 6 / 4 = 7.5 gives 8.
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

QFont DialogFont(int points)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For example, a total advance of 312 pixels for the 52 letters gives a width of 6.
    return {ScaleRounded(letters, 1, 52), metrics.height()};
}

DialogBaseUnits DialogFontBaseUnits()
{
    // Measured on the first call only; later calls return the same units.
    static const DialogBaseUnits units = BaseUnitsOf(DialogFont());
    return units;
}

QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits units)
{
    return QRect(ScaleRounded(dialogUnits.x(), units.width, 4),
                 ScaleRounded(dialogUnits.y(), units.height, 8),
                 ScaleRounded(dialogUnits.width(), units.width, 4),
                 ScaleRounded(dialogUnits.height(), units.height, 8));
}
