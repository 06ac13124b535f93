// The drawn pictures and icons: each bitmap has its exact size at 24 bits per pixel and is a real
// picture, the icons show their ground colour, the black name and the red cross, unknown ids give
// nothing, the same call always gives the same pixels, and pelrin-art writes every file.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "res/art/artwork.h"

namespace {

// Puts every pixel's RGB value into a set and returns how many distinct values there are. A flat
// one-colour 75x59 image gives 1.
int DistinctColours(const QImage& image)
{
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// Scans rows top to bottom and returns at the first pixel the predicate accepts. An image with no
// rows gives false.
bool HasPixel(const QImage& image, bool (*match)(QColor))
{
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixelColor(x, y)))
        return true;
  return false;
}

// Counts only a strong red with green and blue both low. Antialiased edge pixels blended toward
// the ground colour fall outside this, so mostly solid cross pixels match.
bool IsRed(QColor c)
{
  return c.red() > 190 && c.green() < 50 && c.blue() < 50;
}

// All three channels under 40 count as black. The icon test uses this to find the drawn name.
bool IsBlack(QColor c)
{
  return c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

}  // namespace

class TestArtwork : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a bitmap id with the exact width and height it must have. Ids 5 through 15 are
  // listed, and the unknown-id test probes 4 and 16 just outside them.
  void bitmapHasItsSizeAndDepth_data()
  {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::newRow("gramophone 5") << 5 << QSize(75, 59);
    QTest::newRow("girl 6") << 6 << QSize(108, 162);
    QTest::newRow("girl 7") << 7 << QSize(72, 108);
    QTest::newRow("girl 8") << 8 << QSize(72, 134);
    QTest::newRow("girl 9") << 9 << QSize(86, 130);
    QTest::newRow("girl 10") << 10 << QSize(108, 81);
    QTest::newRow("cat 11") << 11 << QSize(108, 111);
    QTest::newRow("cat 12") << 12 << QSize(108, 107);
    QTest::newRow("cat 13") << 13 << QSize(144, 88);
    QTest::newRow("cat 14") << 14 << QSize(144, 136);
    QTest::newRow("cat 15") << 15 << QSize(108, 157);
  }

  // Compares the size twice, so BitmapSize must agree with the image DrawBitmap really returns. A
  // caller that sizes something from BitmapSize then gets matching dimensions.
  void bitmapHasItsSizeAndDepth()
  {
    QFETCH(int, id);
    QFETCH(QSize, size);
    QCOMPARE(pelrin::BitmapSize(id), size);
    const QImage image = pelrin::DrawBitmap(id);
    QCOMPARE(image.size(), size);
    // Format_RGB888 stores three bytes per pixel with no alpha. The depth check confirms those 24
    // bits.
    QCOMPARE(image.format(), QImage::Format_RGB888);
    QCOMPARE(image.depth(), 24);
    // A drawing, not a plain fill: shapes and antialiased edges give many colours.
    QVERIFY2(DistinctColours(image) > 100, qPrintable(QString::number(DistinctColours(image))));
  }

  // Group 3 has a cyan ground and group 4 a yellow one. Group 4 is also drawn at each larger size
  // that the tool writes.
  void iconHasGroundNameAndCross_data()
  {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("size");
    QTest::addColumn<QColor>("ground");
    QTest::newRow("group 3") << 3 << 32 << QColor(0, 255, 255);
    QTest::newRow("group 4") << 4 << 32 << QColor(255, 255, 0);
    QTest::newRow("group 4 at 48") << 4 << 48 << QColor(255, 255, 0);
    QTest::newRow("group 4 at 64") << 4 << 64 << QColor(255, 255, 0);
    QTest::newRow("group 4 at 128") << 4 << 128 << QColor(255, 255, 0);
    QTest::newRow("group 4 at 256") << 4 << 256 << QColor(255, 255, 0);
  }

  void iconHasGroundNameAndCross()
  {
    QFETCH(int, group);
    QFETCH(int, size);
    QFETCH(QColor, ground);
    const QImage icon = pelrin::DrawIcon(group, size);
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon.format(), QImage::Format_RGB888);
    // Samples three corners for the ground colour: top-left, top-right and bottom-left.
    QCOMPARE(icon.pixelColor(0, 0), ground);
    QCOMPARE(icon.pixelColor(size - 1, 0), ground);
    QCOMPARE(icon.pixelColor(0, size - 1), ground);
    QVERIFY(HasPixel(icon, IsRed));
    QVERIFY(HasPixel(icon, IsBlack));
    // The name is in the top third, above the crossed-out digits.
    QVERIFY(HasPixel(icon.copy(0, 0, size, size / 3), IsBlack));
    QVERIFY(!HasPixel(icon.copy(0, 0, size, size / 3), IsRed));
  }

  // A one-argument DrawIcon call must match the explicit 32-pixel call pixel for pixel.
  void smallIconIsTheThirtyTwoPixelOne()
  {
    for (int group : {pelrin::kCyanIconGroup, pelrin::kYellowIconGroup}) {
      const QImage icon = pelrin::DrawIcon(group);
      QCOMPARE(icon.size(), QSize(32, 32));
      QCOMPARE(icon, pelrin::DrawIcon(group, 32));
    }
  }

  // Ids next to the valid range and far from it must give a null image and an invalid size. For
  // icons, groups 0-2 and 5 are rejected, and so are sizes 0, 15, 1025 and a negative one.
  void unknownIdsGiveNullImages()
  {
    for (int id : {-1, 0, 4, 16, 100}) {
      QVERIFY2(pelrin::DrawBitmap(id).isNull(), qPrintable(QString::number(id)));
      QVERIFY(!pelrin::BitmapSize(id).isValid());
    }
    for (int group : {0, 1, 2, 5})
      QVERIFY(pelrin::DrawIcon(group).isNull());
    for (int size : {0, 15, 1025, -32})
      QVERIFY(pelrin::DrawIcon(pelrin::kYellowIconGroup, size).isNull());
  }

  // Draws each picture twice and compares the results with QImage equality. Any state carried
  // between calls, or any random input, would make the two differ.
  void drawingIsDeterministic()
  {
    for (int id = pelrin::kFirstBitmapId; id <= pelrin::kLastBitmapId; ++id)
      QVERIFY2(pelrin::DrawBitmap(id) == pelrin::DrawBitmap(id), qPrintable(QString::number(id)));
    QCOMPARE(pelrin::DrawIcon(3), pelrin::DrawIcon(3));
    QCOMPARE(pelrin::DrawIcon(4, 256), pelrin::DrawIcon(4, 256));
  }

  // Runs the tool as a child process with an output folder that does not exist yet inside a
  // temporary directory. It then loads each PNG it wrote.
  void toolWritesEveryPng()
  {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(QProcess::execute(QStringLiteral(PELRIN_ART_TOOL), {out}), 0);

    for (int id = pelrin::kFirstBitmapId; id <= pelrin::kLastBitmapId; ++id) {
      const QImage image(QDir(out).filePath(QStringLiteral("bitmap-%1.png").arg(id)));
      QCOMPARE(image.size(), pelrin::BitmapSize(id));
      // A loaded PNG may come back in another QImage format. Converting it to RGB888 first lets
      // the pixel comparison with a fresh drawing work.
      QCOMPARE(image.convertToFormat(QImage::Format_RGB888), pelrin::DrawBitmap(id));
    }
    // The plain icon-3.png and icon-4.png files must be the 32-pixel icons. The sized group-4
    // files use the icon-4-<size>.png names.
    QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("icon-3.png"))).size(), QSize(32, 32));
    QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("icon-4.png"))).size(), QSize(32, 32));
    for (int size : {32, 48, 64, 128, 256}) {
      const QImage icon(QDir(out).filePath(QStringLiteral("icon-4-%1.png").arg(size)));
      QCOMPARE(icon.size(), QSize(size, size));
    }
  }

  // With no folder argument the tool must exit with a non-zero code. QProcess::execute also
  // returns a negative value when the program cannot start or crashes, and that passes too.
  void toolWithoutFolderFails()
  {
    QVERIFY(QProcess::execute(QStringLiteral(PELRIN_ART_TOOL), {}) != 0);
  }
};

// QTEST_MAIN builds a main that runs every private slot. The .moc include supplies the meta-object
// for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestArtwork)
#include "test_artwork.moc"
