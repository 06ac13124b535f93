/*
 * Looks up each bitmap resource id in a fixed table of sizes and picture kinds. It paints the
 * picture on request onto a white canvas with the art drawing routines and converts the result
 * with art::ToBitmap. Icons paint one design on a cyan or yellow ground chosen by group. Nothing
 * is cached: every call paints anew.
 */
#include "res/art/artwork.h"

#include <algorithm>
#include <array>

#include "res/art/drawings.h"
#include "res/art/paintkit.h"

namespace pelrin {
namespace {

enum class Kind { Gramophone, Girl, Cat };

struct BitmapEntry {
  int id;
  int width;
  int height;
  Kind kind;
  // Chooses the picture within its kind; for cats, DrawCat maps 0 to 4 to its five scenes.
  int variant;  // which girl or cat
};

// The eleven bitmaps at the sizes the picture panel and the About box show them.
constexpr std::array<BitmapEntry, 11> kBitmaps{{
    {5, 75, 59, Kind::Gramophone, 0},
    {6, 108, 162, Kind::Girl, 0},
    {7, 72, 108, Kind::Girl, 1},
    {8, 72, 134, Kind::Girl, 2},
    {9, 86, 130, Kind::Girl, 3},
    {10, 108, 81, Kind::Girl, 4},
    {11, 108, 111, Kind::Cat, 0},
    {12, 108, 107, Kind::Cat, 1},
    {13, 144, 88, Kind::Cat, 2},
    {14, 144, 136, Kind::Cat, 3},
    {15, 108, 157, Kind::Cat, 4},
}};

// DrawIcon(group, size) accepts both bounds; a size of 15 or 1025 gives a null image.
constexpr int kMinIconSize = 16;
constexpr int kMaxIconSize = 1024;

const BitmapEntry* FindBitmap(int resourceId)
{
  const auto it = std::find_if(kBitmaps.begin(), kBitmaps.end(),
                               [resourceId](const BitmapEntry& e) { return e.id == resourceId; });
  // The pointer addresses the static table, so it stays valid for the whole run.
  return it == kBitmaps.end() ? nullptr : &*it;
}

QColor IconGround(int group)
{
  if (group == kCyanIconGroup)
    return QColor(0, 255, 255);
  if (group == kYellowIconGroup)
    return QColor(255, 255, 0);
  // Any other group gives an invalid colour, which DrawIcon takes as an unknown group.
  return QColor();
}

}  // namespace

QSize BitmapSize(int resourceId)
{
  const BitmapEntry* entry = FindBitmap(resourceId);
  return entry ? QSize(entry->width, entry->height) : QSize();
}

QImage DrawBitmap(int resourceId)
{
  const BitmapEntry* entry = FindBitmap(resourceId);
  if (!entry)
    return QImage();
  const QSize size(entry->width, entry->height);
  QImage canvas = art::NewCanvas(size, Qt::white);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    switch (entry->kind) {
      case Kind::Gramophone: art::DrawGramophone(p, size); break;
      case Kind::Girl: art::DrawPortrait(p, size, entry->variant); break;
      case Kind::Cat: art::DrawCat(p, size, entry->variant); break;
    }
  }
  return art::ToBitmap(canvas);
}

QImage DrawIcon(int group)
{
  // So DrawIcon(4) gives the same image as DrawIcon(4, 32).
  return DrawIcon(group, kIconSize);
}

QImage DrawIcon(int group, int size)
{
  const QColor ground = IconGround(group);
  if (!ground.isValid() || size < kMinIconSize || size > kMaxIconSize)
    return QImage();
  QImage canvas = art::NewCanvas(QSize(size, size), ground);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    art::DrawIconDesign(p, size, ground);
  }
  return art::ToBitmap(canvas);
}

}  // namespace pelrin
