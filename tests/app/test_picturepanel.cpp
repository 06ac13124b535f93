// The picture panel: myrandom's range, which pictures each picture option draws from and which
// option wins when several are set, and what the window shows: nothing before a job, the chosen
// picture at its own size at 30, 0 between ShowPic and ClosePic, and nothing again afterwards.

#include <QSet>
#include <QtTest>

#include "app/mainwindowtest.h"
#include "app/pictureoption.h"
#include "app/picturepanel.h"
#include "app/twndw.h"
#include "platform/window/tdc.h"

using namespace pelrin;

namespace {

const QColor kLightGrey(192, 192, 192);

QSet<int> Range(int first, int last)
{
    QSet<int> values;
    for (int v = first; v <= last; ++v)
        values.insert(v);
    return values;
}

// Whether the client-area image shows picture exactly, pixel for pixel, at 30, 0.
bool ShowsPictureAt30_0(const QImage& client, const QImage& picture)
{
    const QImage shown = client.copy(30, 0, picture.width(), picture.height())
                             .convertToFormat(QImage::Format_RGB32);
    return shown == picture.convertToFormat(QImage::Format_RGB32);
}

// Whether the rectangle of the largest picture at 30, 0 holds nothing but the background.
bool PictureAreaIsBlank(const QImage& client)
{
    for (int y = 0; y < 135; ++y) {  // above the status lines
        for (int x = 30; x < 30 + 144; ++x) {
            if (QColor(client.pixel(x, y)) != kLightGrey)
                return false;
        }
    }
    return true;
}

}  // namespace

class TestPicturePanel : public QObject {
    Q_OBJECT

private:
    test::WindowTestSettings m_settings;


    // Paints the client area once and gives what it shows.
    static QImage Painted(TWndw& window) { return window.ClientWidget()->grab().toImage(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
    }

    void init()
    {
        jobdone = false;
        picword.clear();
        piccode = {};
    }

    void myrandomCoversZeroToMaxInclusive_data()
    {
        QTest::addColumn<int>("maxran");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("4") << 4;
        QTest::newRow("9") << 9;
    }

    void myrandomCoversZeroToMaxInclusive()
    {
        QFETCH(int, maxran);
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i)
            seen.insert(myrandom(maxran));
        QCOMPARE(seen, Range(0, maxran));
    }

    void optionChoosesFromItsRange_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QSet<int>>("indices");
        QTest::newRow("cats") << "1000" << Range(5, 9);
        QTest::newRow("girls") << "0100" << Range(1, 4);
        QTest::newRow("both kinds") << "0010" << Range(1, 10);
        QTest::newRow("no pictures") << "0001" << QSet<int>{-1};
        QTest::newRow("no option") << "0000" << QSet<int>{-1};
        QTest::newRow("empty") << "" << QSet<int>{-1};
        QTest::newRow("other characters") << "2x0y" << QSet<int>{-1};
        QTest::newRow("one character") << "1" << Range(5, 9);
        QTest::newRow("fifth position does not count") << "00001" << QSet<int>{-1};
        // Several options: position 3 wins over 2, 2 over 1, 1 over 0.
        QTest::newRow("girls over cats") << "1100" << Range(1, 4);
        QTest::newRow("both over girls") << "0110" << Range(1, 10);
        QTest::newRow("both over cats") << "1010" << Range(1, 10);
        QTest::newRow("none over both") << "0011" << QSet<int>{-1};
        QTest::newRow("none over cats") << "1001" << QSet<int>{-1};
        QTest::newRow("all four") << "1111" << QSet<int>{-1};
    }

    void optionChoosesFromItsRange()
    {
        QFETCH(QString, word);
        QFETCH(QSet<int>, indices);
        QSet<int> seen;
        for (int i = 0; i < 1000; ++i)
            seen.insert(PictureIndexFor(word.toStdString()));
        QCOMPARE(seen, indices);
    }

    void blankBeforeAnyJob()
    {
        picword = "0010";
        auto window = test::ShowMainWindow();
        QVERIFY(PictureAreaIsBlank(Painted(*window)));
        QCOMPARE(window->LastPictureIndex(), -1);
    }

    void showPicDrawsAPictureOfTheOptionAndClosePicWipesIt_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QSet<int>>("indices");
        QTest::newRow("cats") << "1000" << Range(5, 9);
        QTest::newRow("girls") << "0100" << Range(1, 4);
        QTest::newRow("both kinds, with cats") << "1010" << Range(1, 10);
    }

    void showPicDrawsAPictureOfTheOptionAndClosePicWipesIt()
    {
        QFETCH(QString, word);
        QFETCH(QSet<int>, indices);
        auto window = test::ShowMainWindow();
        picword = word.toStdString();

        window->ShowPic();
        QVERIFY(jobdone);
        QVERIFY(indices.contains(window->LastPictureIndex()));
        // Every paint while the picture is up draws a new choice, always one of the option's, whole
        // and at its own size (the tallest reach below y 135, over the empty status line).
        QSet<int> seen;
        for (int i = 0; i < 40; ++i) {
            const QImage client = Painted(*window);
            const int index = window->LastPictureIndex();
            QVERIFY2(indices.contains(index), qPrintable(QString::number(index)));
            QVERIFY(ShowsPictureAt30_0(client, window->bitmap[index]->Image()));
            seen.insert(index);
        }
        QVERIFY(seen.size() > 1);

        window->ClosePic();
        QVERIFY(!jobdone);
        QVERIFY(PictureAreaIsBlank(Painted(*window)));
        QCOMPARE(window->LastPictureIndex(), -1);
    }

    void nothingDrawnWithoutAPicture_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("Don't Show Pictures") << "0001";
        QTest::newRow("no option stored") << "";
        QTest::newRow("none over cats") << "1001";
    }

    void nothingDrawnWithoutAPicture()
    {
        QFETCH(QString, word);
        auto window = test::ShowMainWindow();
        picword = word.toStdString();
        window->ShowPic();
        QVERIFY(jobdone);
        QVERIFY(PictureAreaIsBlank(Painted(*window)));
        QCOMPARE(window->LastPictureIndex(), -1);
        window->ClosePic();
    }
};

QTEST_MAIN(TestPicturePanel)
#include "test_picturepanel.moc"
