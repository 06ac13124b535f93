// Dialog units, command tables, texts, filters and window ownership.

#include "platform/window/dialogunits.h"
#include "platform/window/fileopen.h"
#include "platform/window/tdialog.h"
#include "platform/window/text.h"

#include <QFontMetrics>
#include <QTest>

namespace {

// Two windows whose tables overlap on id 2: the derived one must win there, the base one must
// still answer id 1.
class BaseWindow : public TWindow {
public:
    explicit BaseWindow(TWindow* parent = nullptr) : TWindow(parent) {}
    // Asks its own table first, then TWindow::Find. The derived class repeats this pattern, so the
    // most derived table answers an id before any base table.
    TCommand Find(int id) override
    {
        if (TCommand command = Commands.Find(*this, id))
            return command;
        return TWindow::Find(id);
    }
    // Handlers append their names here in call order, so the test can see which table answered
    // each id.
    std::vector<std::string> calls;

protected:
    void BaseOne() { calls.push_back("BaseOne"); }
    void BaseTwo() { calls.push_back("BaseTwo"); }

private:
    static const TCommandTable<BaseWindow> Commands;
};
// Binds id 1 and id 2. Id 2 is rebound in DerivedWindow, while id 1 is answered only here.
const TCommandTable<BaseWindow> BaseWindow::Commands = {
    {1, &BaseWindow::BaseOne},
    {2, &BaseWindow::BaseTwo},
};

class DerivedWindow : public BaseWindow {
public:
    TCommand Find(int id) override
    {
        if (TCommand command = Commands.Find(*this, id))
            return command;
        return BaseWindow::Find(id);
    }

private:
    void DerivedTwo() { calls.push_back("DerivedTwo"); }
    void DerivedThree() { calls.push_back("DerivedThree"); }
    void SecondThree() { calls.push_back("SecondThree"); }
    static const TCommandTable<DerivedWindow> Commands;
};
// Id 2 overrides BaseTwo and id 3 is new. The second id-3 entry checks that a lookup stops at the
// first match.
const TCommandTable<DerivedWindow> DerivedWindow::Commands = {
    {2, &DerivedWindow::DerivedTwo},
    {3, &DerivedWindow::DerivedThree},
    {3, &DerivedWindow::SecondThree},  // a later entry for the same id is never reached
};

// Counts its destructions, to see who deletes it.
class CountedWindow : public TWindow {
public:
    // Counts each destruction in a static counter, whether the window is deleted by hand, by its
    // parent, or when it goes out of scope.
    explicit CountedWindow(TWindow* parent) : TWindow(parent) {}
    ~CountedWindow() override { ++destroyed; }
    static int destroyed;
};
int CountedWindow::destroyed = 0;

}  // namespace

class TestWindowBasics : public QObject {
    Q_OBJECT

private slots:
    void dialogUnitsToPixels_data();
    void dialogUnitsToPixels();
    void baseUnitsAreTheAverageLetterAndTheLineHeight();
    void commandLookupAsksOwnTableFirstThenTheBase();
    void dialogTableEndsWithOkAndCancel();
    void staticDisplayText_data();
    void staticDisplayText();
    void textRoundTripsUtf8Bytes();
    void filterString_data();
    void filterString();
    void qtPatterns_data();
    void qtPatterns();
    void childWindowsBelongToTheirParent();
};

// Each row checks that x and width are scaled by baseWidth/4 and y and height by baseHeight/8,
// each rounded to the nearest pixel.
void TestWindowBasics::dialogUnitsToPixels_data()
{
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<int>("baseWidth");
    QTest::addColumn<int>("baseHeight");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("one unit square") << QRect(0, 0, 4, 8) << 6 << 13 << QRect(0, 0, 6, 13);
    // 181*6/4 = 271.5 -> 272, 103*13/8 = 167.375 -> 167, 50*6/4 = 75, 14*13/8 = 22.75 -> 23
    QTest::newRow("rounded to nearest") << QRect(181, 103, 50, 14) << 6 << 13 << QRect(272, 167, 75, 23);
    // -1*13/8 = -1.625 -> -2, 1*6/4 = 1.5 -> 2 (halves away from zero)
    QTest::newRow("negative and halves") << QRect(1, -1, 2, 4) << 6 << 13 << QRect(2, -2, 3, 7);
    // 240*7/4 = 420 and 130*16/8 = 260, both exact, so no rounding takes part.
    QTest::newRow("other font") << QRect(240, 130, 240, 130) << 7 << 16 << QRect(420, 260, 420, 260);
}

void TestWindowBasics::dialogUnitsToPixels()
{
    QFETCH(QRect, dlu);
    QFETCH(int, baseWidth);
    QFETCH(int, baseHeight);
    QFETCH(QRect, pixels);
    QCOMPARE(DialogUnitsToPixels(dlu, DialogBaseUnits{baseWidth, baseHeight}), pixels);
}

// Checks that the dialog font is 8 point. Its base width is the average advance of the 52 letters,
// rounded: (sum + 26) / 52 is integer division rounded to nearest. Its height is the font's line
// height.
void TestWindowBasics::baseUnitsAreTheAverageLetterAndTheLineHeight()
{
    const QFont font = DialogFont();
    QCOMPARE(font.pointSize(), 8);
    const QFontMetrics metrics(font);
    int sum = 0;
    // Adds the advance of each capital and its lower-case letter, 52 letters in all.
    for (char c = 'A'; c <= 'Z'; ++c)
        sum += metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c - 'A' + 'a'));
    const DialogBaseUnits units = BaseUnitsOf(font);
    // The whole string's advance may differ from the sum of single letters by kerning.
    QVERIFY2(std::abs(units.width - (sum + 26) / 52) <= 1, qPrintable(QString::number(units.width)));
    QCOMPARE(units.height, metrics.height());
    // DialogFontBaseUnits must give the same width as measuring DialogFont directly.
    QCOMPARE(DialogFontBaseUnits().width, units.width);
}

// Dispatch returns true only when some table in the chain binds the id and its handler ran. The
// calls list shows which handler that was.
void TestWindowBasics::commandLookupAsksOwnTableFirstThenTheBase()
{
    DerivedWindow derived;
    QVERIFY(derived.Dispatch(2));
    QVERIFY(derived.Dispatch(1));
    QVERIFY(derived.Dispatch(3));
    QVERIFY(!derived.Dispatch(99));  // nobody binds it: ignored
    QCOMPARE(derived.calls, (std::vector<std::string>{"DerivedTwo", "BaseOne", "DerivedThree"}));
    QVERIFY(!derived.Find(99));

    // A base window alone must not see the derived binding for 3, and its id 2 reaches BaseTwo.
    BaseWindow base;
    QVERIFY(!base.Dispatch(3));
    QVERIFY(base.Dispatch(2));
    QCOMPARE(base.calls, (std::vector<std::string>{"BaseTwo"}));
}

namespace {

class OkCountingDialog : public TDialog {
public:
    explicit OkCountingDialog(TWindow* parent) : TDialog(parent, 0) {}
    // Counts instead of calling the base handler, so the test sees that the table calls through
    // the virtual function.
    void CmOk() override { ++oks; }  // overridden: OK does not end this dialog
    int oks = 0;
};

}  // namespace

void TestWindowBasics::dialogTableEndsWithOkAndCancel()
{
    // Registered before the dialog is built, because building it with unregistered template 0
    // emits this warning. The test fails if that exact warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "window framework: dialog template 0 is not registered");
    OkCountingDialog dialog(nullptr);
    QVERIFY(dialog.Dispatch(IDOK));
    QCOMPARE(dialog.oks, 1);  // the table calls the virtual handler
    QVERIFY(dialog.Find(IDCANCEL));
    // The dialog's own table binds only OK and Cancel, so id 3 finds nothing.
    QVERIFY(!dialog.Find(3));
}

// Doubled ampersands become one, a single ampersand is dropped, a trailing one vanishes, and "&&&"
// leaves one. Line breaks, runs of spaces and UTF-8 bytes pass through unchanged.
void TestWindowBasics::staticDisplayText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("doubled ampersand") << QByteArray("mp3, m4a && m4p") << QString("mp3, m4a & m4p");
    QTest::newRow("mnemonic dropped") << QByteArray("&Help") << QString("Help");
    QTest::newRow("three in a row") << QByteArray("a&&&b") << QString("a&b");
    QTest::newRow("trailing ampersand") << QByteArray("end&") << QString("end");
    QTest::newRow("line breaks and spaces kept")
        << QByteArray("Thus\n          131416 Joe35.mp3") << QString("Thus\n          131416 Joe35.mp3");
    QTest::newRow("utf-8") << QByteArray("Bj\xc3\xb6rk") << QString::fromUtf8("Bj\xc3\xb6rk");
}

void TestWindowBasics::staticDisplayText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QCOMPARE(StaticDisplayText(text.toStdString()), shown);
}

// The name's multibyte UTF-8 sequences must decode to the same string QString::fromUtf8 gives and
// encode back to identical bytes.
void TestWindowBasics::textRoundTripsUtf8Bytes()
{
    const std::string name = "/music/Mot\xc3\xb6rhead \xe2\x80\x93 01.mp3";
    QCOMPARE(ToQString(name), QString::fromUtf8(name.c_str()));
    QCOMPARE(FromQString(ToQString(name)), name);
}

// The string is split on '|' into description and pattern pairs. A final description without a
// pattern is dropped, and an empty string gives no pairs.
void TestWindowBasics::filterString_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("pairs");  // description, pattern, description, pattern...
    QTest::newRow("the program's filter") << "(All Files(*.*)|*.*|" << QStringList{"(All Files(*.*)", "*.*"};
    QTest::newRow("two pairs") << "Music|*.mp3;*.m4a|All|*.*|"
                               << QStringList{"Music", "*.mp3;*.m4a", "All", "*.*"};
    QTest::newRow("no trailing bar") << "Text|*.txt" << QStringList{"Text", "*.txt"};
    QTest::newRow("lone description dropped") << "Text|*.txt|Other|" << QStringList{"Text", "*.txt"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestWindowBasics::filterString()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, pairs);
    QStringList parsed;
    for (const FileFilter& pair : ParseFilterString(filter.toStdString()))
        parsed << QString::fromStdString(pair.description) << QString::fromStdString(pair.pattern);
    QCOMPARE(parsed, pairs);
}

// Patterns are split on ';' and joined with spaces. "*.*" becomes "*", and a space after ';' does
// not survive.
void TestWindowBasics::qtPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("qt");
    QTest::newRow("every file") << "*.*" << "*";
    QTest::newRow("one type") << "*.mp3" << "*.mp3";
    QTest::newRow("several") << "*.mp3;*.*; *.m4a" << "*.mp3 * *.m4a";
}

void TestWindowBasics::qtPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, qt);
    QCOMPARE(QString::fromStdString(QtPatternsFor(pattern.toStdString())), qt);
}

// The counter is static, so it is reset first. The two unnamed children are deleted only through
// their parent.
void TestWindowBasics::childWindowsBelongToTheirParent()
{
    CountedWindow::destroyed = 0;
    auto* parent = new CountedWindow(nullptr);
    new CountedWindow(parent);
    auto* early = new CountedWindow(parent);
    {
        CountedWindow onStack(parent);  // leaves its parent when it goes out of scope
    }
    QCOMPARE(CountedWindow::destroyed, 1);
    delete early;  // deleted by hand: its parent must not delete it again
    QCOMPARE(CountedWindow::destroyed, 2);
    delete parent;  // takes the remaining child with it
    // Four in all: the stack child, early, then parent with its one remaining child.
    QCOMPARE(CountedWindow::destroyed, 4);
}

QTEST_MAIN(TestWindowBasics)
#include "test_window_basics.moc"
