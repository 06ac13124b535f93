#pragma once
// The program's pictures and icons. Every image is drawn by our own code at the size the
// program shows it, 24 bits per pixel (QImage::Format_RGB888), and the same call always gives
// the same pixels.

#include <QImage>
#include <QSize>

namespace pelrin {

// Bitmap resources 5 to 15: 5 is the gramophone of the About box, 6 to 10 the girls' set and
// 11 to 15 the cats' set of the picture panel.
inline constexpr int kFirstBitmapId = 5;
inline constexpr int kLastBitmapId = 15;

// Icon groups: 3 on a cyan ground, 4 on a yellow ground (the main window's icon).
inline constexpr int kCyanIconGroup = 3;
inline constexpr int kYellowIconGroup = 4;
inline constexpr int kIconSize = 32;

// The size of bitmap `resourceId`, or an invalid size for an id that is no bitmap of ours.
QSize BitmapSize(int resourceId);

// Bitmap `resourceId` at its own size; a null image for an unknown id.
QImage DrawBitmap(int resourceId);

// Icon group `group` (3 or 4) at 32 x 32 pixels; a null image for an unknown group.
QImage DrawIcon(int group);

// The same icon design at `size` x `size` pixels (16 to 1024) for the desktop's icon theme;
// a null image for an unknown group or a size out of range.
QImage DrawIcon(int group, int size);

}  // namespace pelrin
