// pelrin-art OUTDIR: writes every bitmap and icon of the program as a PNG file into OUTDIR
// (bitmap-5.png ... bitmap-15.png, icon-3.png, icon-4.png and icon-4-SIZE.png for the desktop's
// icon theme), so that the drawings can be looked at and installed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "res/art/artwork.h"

namespace {

// The sizes of the program's icon in the desktop's icon theme.
constexpr std::array<int, 5> kThemeIconSizes{32, 48, 64, 128, 256};

bool Save(const QImage& image, const QDir& dir, const QString& name)
{
  const QString path = dir.filePath(name);
  if (image.isNull() || !image.save(path, "PNG")) {
    std::fprintf(stderr, "pelrin-art: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool WriteAll(const QDir& dir)
{
  bool ok = true;
  for (int id = pelrin::kFirstBitmapId; id <= pelrin::kLastBitmapId; ++id)
    ok = Save(pelrin::DrawBitmap(id), dir, QStringLiteral("bitmap-%1.png").arg(id)) && ok;
  for (int group : {pelrin::kCyanIconGroup, pelrin::kYellowIconGroup})
    ok = Save(pelrin::DrawIcon(group), dir, QStringLiteral("icon-%1.png").arg(group)) && ok;
  for (int size : kThemeIconSizes) {
    const QImage icon = pelrin::DrawIcon(pelrin::kYellowIconGroup, size);
    ok = Save(icon, dir, QStringLiteral("icon-%1-%2.png").arg(pelrin::kYellowIconGroup).arg(size)) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  // Drawing needs no screen; the offscreen platform lets the tool run on a build machine.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  if (argc != 2) {
    std::fprintf(stderr, "usage: pelrin-art OUTDIR\n");
    return EXIT_FAILURE;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(outDir)) {
    std::fprintf(stderr, "pelrin-art: cannot create %s\n", argv[1]);
    return EXIT_FAILURE;
  }
  return WriteAll(QDir(outDir)) ? EXIT_SUCCESS : EXIT_FAILURE;
}
