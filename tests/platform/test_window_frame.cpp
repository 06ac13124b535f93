// The frame window: geometry, menu, pixel controls, keyboard handling, painting through the
// client DC, status texts, painting at once, and waiting events.

#include "platform/shownimage.h"
#include "platform/window/controls.h"
#include "platform/window/tapplication.h"
#include "support/windowsupport.h"
#include "platform/window/tframewindow.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Resource ids for the menu and the picture that initTestCase registers; TestFrame uses both in
// its constructor and members.
constexpr int kMenu = 600;
constexpr int kPicture = 700;
const QColor kSoil(255, 0, 255);  // stands for another window's image left on the screen

class TestFrame : public TFrameWindow {
public:
    // Outer geometry is set in pixels before the window is shown. Passing keyboard = false skips
    // EnableKBHandler for withoutKeyboardHandlingTabStays.
    explicit TestFrame(bool keyboard = true) : TFrameWindow(nullptr, "PelRin")
    {
        AssignMenu(kMenu);
        Attr.X = 150;
        Attr.Y = 200;
        Attr.W = 200;
        Attr.H = 270;
        // Controls on a frame take pixel positions, not dialog units. The last argument of TButton
        // makes Start the default button and Exit not.
        status = new TStatic(this, 80, "", 10, 135, 150, 30, ctl::Visible | ctl::Group);
        start = new TButton(this, 90, "Start", 120, 165, 55, 20, true);
        exit = new TButton(this, 91, "Exit", 120, 195, 55, 20, false);
        if (keyboard)
            EnableKBHandler();
    }

    // Both the File/Start menu item (11842) and the Start button (90) lead to OnStart, which
    // records 90 either way.
    TCommand Find(int id) override
    {
        if (TCommand command = Commands.Find(*this, id))
            return command;
        return TFrameWindow::Find(id);
    }
    void SetupWindow() override
    {
        TWindow::SetupWindow();  // the frame's own setup step is optional
        // The client DC is created during setup, so Paint can only draw through it after setup has
        // run.
        DC = std::make_unique<TClientDC>(*this);
    }
    void GetWindowClass(TWindowClass& windowClass) override
    {
        TFrameWindow::GetWindowClass(windowClass);
        // A light grey background makes unpainted client pixels read (192, 192, 192) in the paint
        // tests.
        windowClass.background = LightGrayBrush();
    }
    // Draws only when showPicture is set, copying the picture to x 30, y 0 of the client area
    // through a memory DC. blitted keeps BitBlt's result, and the memory DC's bitmap is restored
    // before it goes out of scope.
    void Paint(TDC&, bool, TRect&) override
    {
        if (!showPicture)
            return;
        TMemoryDC memory(*DC);
        memory.SelectObject(picture);
        blitted = DC->BitBlt(30, 0, picture.Width(), picture.Height(), memory, 0, 0, SRCCOPY);
        memory.RestoreBitmap();
    }

    TStatic* status;
    TButton* start;
    TButton* exit;
    std::unique_ptr<TClientDC> DC;
    // Loaded from kPicture when a TestFrame is built, so initTestCase must have registered the
    // picture first.
    TBitmap picture{TResId(kPicture)};
    bool showPicture = false;
    bool blitted = false;
    // Handler ids in arrival order; the tests compare the whole sequence.
    std::vector<int> commands;

private:
    void OnStart() { commands.push_back(90); }
    void OnExit() { commands.push_back(91); }
    void OnAbout() { commands.push_back(101); }
    static const TCommandTable<TestFrame> Commands;
};
const TCommandTable<TestFrame> TestFrame::Commands = {
    {11842, &TestFrame::OnStart},
    {90, &TestFrame::OnStart},
    {91, &TestFrame::OnExit},
    {101, &TestFrame::OnAbout},
};

// Separators become "-" and other actions "text=data"; the data holds the item's command id.
QStringList Describe(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries << (action->isSeparator() ? QString("-") : action->text() + "=" + action->data().toString());
    return entries;
}

// Showing and activating the frame gives it keyboard focus; the Tab and Space tests need a focus
// widget to send keys to.
void ShowAndActivate(TFrameWindow& frame)
{
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    frame.GetWidget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame.GetWidget()));
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Counts paint events only and returns false, so the label still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

}  // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outerGeometryAndClientArea();
    void frameSizeKeepsTheOriginalClientArea_data();
    void frameSizeKeepsTheOriginalClientArea();
    void menuInTemplateOrder();
    void menuItemsAndButtonsSendTheirIds();
    void pixelControls();
    void tabMovesBetweenButtonsAndSpacePresses();
    void withoutKeyboardHandlingTabStays();
    void paintCopiesTheBitmapThroughTheClientDC();
    void clientDCDrawsNothingOutsideAPaint();
    void statusTextIsRepaintedAtOnce();
    void updateWindowPaintsAtOnceWithoutHandlingEvents();
    void pumpHandlesWaitingEvents();
    void pumpHandlesWhatTheWaitingEventsPost();
};

void TestWindowFrame::initTestCase()
{
    // Id 18873 is a top-level item with no text and no popup. The File popup starts with a
    // separator, which the menu must keep.
    RegisterMenu({kMenu,
                  {MenuPopup("&File", {MenuSeparator(), MenuItem("&Start", 11842), MenuSeparator(),
                                       MenuItem("&Exit", 11849)}),
                   MenuPopup("&Options", {MenuItem("&Picture Options", 11846)}),
                   MenuItem("", 18873),
                   MenuPopup("&Help", {MenuItem("&General Help", 11843), MenuSeparator(),
                                       MenuItem("&About", 101)})}});
    // A 20 x 10 red picture with one blue pixel at the top-left, so the paint test can find
    // exactly where the copy begins.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setPixel(0, 0, qRgb(0, 0, 255));
    RegisterBitmap(kPicture, picture);
}

void TestWindowFrame::outerGeometryAndClientArea()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    // Offscreen there is no window frame: the outer geometry is the widget's.
    QCOMPARE(frame.GetWidget()->frameGeometry(), QRect(150, 200, 200, 270));
    QCOMPARE(frame.GetWidget()->windowTitle(), QString("PelRin"));
    const QWidget* client = frame.ClientWidget();
    // The client area begins right below the menu bar.
    QCOMPARE(client->mapTo(frame.GetWidget(), QPoint(0, 0)).y(), frame.MenuBar()->height());
    QVERIFY(client->width() >= 192);
    QVERIFY(client->height() >= 219);
}

void TestWindowFrame::frameSizeKeepsTheOriginalClientArea_data()
{
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<int>("menuBar");
    QTest::addColumn<QSize>("size");
    // The original's client area for 200 x 270 with a menu: 192 x 219.
    QTest::newRow("no frame") << QMargins() << 25 << QSize(200, 270);
    QTest::newRow("thin frame") << QMargins(2, 20, 2, 2) << 20 << QSize(196, 248);
    QTest::newRow("thick frame grows") << QMargins(10, 40, 10, 10) << 25 << QSize(192, 244);
    QTest::newRow("no menu") << QMargins(10, 40, 10, 10) << 0 << QSize(192, 239);
}

void TestWindowFrame::frameSizeKeepsTheOriginalClientArea()
{
    QFETCH(QMargins, frame);
    QFETCH(int, menuBar);
    QFETCH(QSize, size);
    QCOMPARE(FrameWidgetSize(TWindowAttr{150, 200, 200, 270, 0}, frame, menuBar), size);
}

void TestWindowFrame::menuInTemplateOrder()
{
    TestFrame frame;
    QMenuBar* bar = frame.MenuBar();
    QVERIFY(bar);
    // A non-native menu bar keeps its actions inside the widget, where the tests can read and
    // trigger them.
    QVERIFY(!bar->isNativeMenuBar());
    QStringList top;
    for (const QAction* action : bar->actions())
        top << action->text() + (action->menu() ? QString() : "=" + action->data().toString());
    // The plain top-level item has empty text, so it shows as "=18873".
    QCOMPARE(top, (QStringList{"&File", "&Options", "=18873", "&Help"}));
    QCOMPARE(Describe(*bar->actions()[0]->menu()), (QStringList{"-", "&Start=11842", "-", "&Exit=11849"}));
    QCOMPARE(Describe(*bar->actions()[3]->menu()), (QStringList{"&General Help=11843", "-", "&About=101"}));
}

void TestWindowFrame::menuItemsAndButtonsSendTheirIds()
{
    TestFrame frame;
    QMenuBar* bar = frame.MenuBar();
    bar->actions()[0]->menu()->actions()[1]->trigger();  // File, Start
    bar->actions()[2]->trigger();                         // the plain item: nobody handles it
    bar->actions()[3]->menu()->actions()[2]->trigger();   // Help, About
    frame.start->Button()->click();
    frame.exit->Button()->click();
    // The expected ids are: 90 from the Start menu item, 101 from About, 90 from the Start button
    // and 91 from Exit. The plain item adds nothing.
    QCOMPARE(frame.commands, (std::vector<int>{90, 101, 90, 91}));
    // Dispatch returns false for an id no table handles.
    QVERIFY(!frame.Dispatch(18873));
}

void TestWindowFrame::pixelControls()
{
    TestFrame frame;
    // Pixel controls keep their rectangles unchanged and are children of the client widget, not of
    // the frame widget.
    QCOMPARE(frame.status->GetWidget()->geometry(), QRect(10, 135, 150, 30));
    QCOMPARE(frame.status->GetWidget()->parentWidget(), frame.ClientWidget());
    QVERIFY(frame.status->Label()->wordWrap());
    QCOMPARE(frame.start->GetWidget()->geometry(), QRect(120, 165, 55, 20));
    QCOMPARE(frame.exit->GetWidget()->geometry(), QRect(120, 195, 55, 20));
    QVERIFY(qobject_cast<QPushButton*>(frame.start->Button())->isDefault());
    QVERIFY(!qobject_cast<QPushButton*>(frame.exit->Button())->isDefault());
    QCOMPARE(frame.ChildWithId(90), frame.start);
    QVERIFY(frame.ShowChild(90, false));
    QVERIFY(!frame.start->IsWindowVisible());
}

void TestWindowFrame::tabMovesBetweenButtonsAndSpacePresses()
{
    TestFrame frame;
    ShowAndActivate(frame);
    // The default Start button has focus first. Tab moves to Exit, and Space presses Exit (91).
    // Tab goes round to Start, and Space presses it (90). Backtab returns to Exit, and Return
    // presses the focused Exit (91) rather than the default Start.
    QCOMPARE(QApplication::focusWidget(), frame.start->GetWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), frame.exit->GetWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), frame.start->GetWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), frame.exit->GetWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(frame.commands, (std::vector<int>{91, 90, 91}));
}

void TestWindowFrame::withoutKeyboardHandlingTabStays()
{
    TestFrame frame(false);
    ShowAndActivate(frame);
    frame.start->GetWidget()->setFocus();
    QTest::keyClick(frame.start->GetWidget(), Qt::Key_Tab);
    // Without the keyboard handler, Tab leaves focus where it was.
    QCOMPARE(QApplication::focusWidget(), frame.start->GetWidget());
}

void TestWindowFrame::paintCopiesTheBitmapThroughTheClientDC()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    QCOMPARE(frame.picture.Width(), 20);
    QCOMPARE(frame.picture.Height(), 10);
    const QImage blank = frame.ClientWidget()->grab().toImage();
    // Before showPicture is set, a grab shows only the background, and Paint has not copied
    // anything.
    QCOMPARE(QColor(blank.pixel(30, 0)), QColor(192, 192, 192));
    QVERIFY(!frame.blitted);

    frame.showPicture = true;
    // The grab runs Paint. The picture then fills x 30 to 49 and y 0 to 9, and the pixels just
    // outside keep the grey background.
    const QImage drawn = frame.ClientWidget()->grab().toImage();
    QVERIFY(frame.blitted);
    QCOMPARE(QColor(drawn.pixel(30, 0)), QColor(0, 0, 255));   // the picture's top-left corner
    QCOMPARE(QColor(drawn.pixel(31, 0)), QColor(255, 0, 0));
    QCOMPARE(QColor(drawn.pixel(49, 9)), QColor(255, 0, 0));   // its bottom-right corner
    QCOMPARE(QColor(drawn.pixel(29, 0)), QColor(192, 192, 192));
    QCOMPARE(QColor(drawn.pixel(50, 0)), QColor(192, 192, 192));
    QCOMPARE(QColor(drawn.pixel(30, 10)), QColor(192, 192, 192));
}

void TestWindowFrame::clientDCDrawsNothingOutsideAPaint()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    TMemoryDC memory(*frame.DC);
    // Outside Paint, BitBlt through the client DC fails both with and without a bitmap selected in
    // the memory DC.
    QVERIFY(!frame.DC->BitBlt(0, 0, 5, 5, memory, 0, 0));  // no bitmap selected, no paint
    memory.SelectObject(frame.picture);
    QVERIFY(!frame.DC->BitBlt(0, 0, 5, 5, memory, 0, 0));  // still no paint in progress
}

void TestWindowFrame::statusTextIsRepaintedAtOnce()
{
    // The walk sets the status lines only when the screen can show them (at most every 100 ms),
    // so every text set is painted at once, without any event being handled.
    TestFrame frame;
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    // Pending paints are handled before counting, so the counter sees only the paints caused by
    // SetText.
    QCoreApplication::processEvents();
    PaintCounter counter;
    frame.status->Label()->installEventFilter(&counter);

    frame.status->SetText("Files found\nincluding rechecks = 1");
    // Each SetText adds exactly one paint, with no event handled in between.
    QCOMPARE(counter.paints, 1);
    frame.status->SetText("Files found\nincluding rechecks = 2");
    QCOMPARE(counter.paints, 2);
    QCOMPARE(frame.status->Label()->text(), QString("Files found\nincluding rechecks = 2"));
}

void TestWindowFrame::pumpHandlesWaitingEvents()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    int handled = 0;
    // Two queued calls and the paint that Invalidate asks for are waiting. PumpWaitingMessages
    // must handle all three before it returns.
    QMetaObject::invokeMethod(frame.GetWidget(), [&] { ++handled; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(frame.GetWidget(), [&] { ++handled; }, Qt::QueuedConnection);
    frame.showPicture = true;
    frame.blitted = false;
    frame.Invalidate(true);
    PumpWaitingMessages();
    QCOMPARE(handled, 2);
    QVERIFY(frame.blitted);  // the paint request was served
}

// After a dialog over it has closed, code that works on without handling events makes the window
// show itself again at once: every pixel as before the dialog's image covered it.
void TestWindowFrame::updateWindowPaintsAtOnceWithoutHandlingEvents()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    frame.status->SetText("Files renamed = 3");
    QCoreApplication::processEvents();
    QWidget& window = *frame.GetWidget();
    // ShownImage gives what the platform keeps of the window. It is null where no such image
    // exists, and then the test is skipped.
    const QImage before = pelrin::test::ShownImage(window);
    if (before.isNull())
        QSKIP("the platform keeps no image of the window (not offscreen)");
    bool handled = false;
    // This queued call shows whether UpdateWindow handles events: it must still be pending
    // afterwards.
    QMetaObject::invokeMethod(&window, [&handled] { handled = true; }, Qt::QueuedConnection);

    // Covers the whole shown image with kSoil, as another window's image would, so only a repaint
    // can bring back the earlier pixels.
    QVERIFY(pelrin::test::Soil(window, window.rect(), kSoil));
    frame.UpdateWindow();

    // UpdateWindow repainted without running the queued call, which runs only at the later
    // processEvents.
    QVERIFY(!handled);
    const QImage after = pelrin::test::ShownImage(window);
    QCOMPARE(pelrin::test::CountColour(after, window.rect(), kSoil), 0);
    QVERIFY(after == before);  // menu bar, client area, status text and buttons alike
    QCoreApplication::processEvents();
    QVERIFY(handled);
}

// The pump goes on until nothing is left: what the waiting events post in turn is handled too,
// here a chain of queued calls whose last step asks for the picture, as a dialog that ends
// inside the pump leaves a repaint due. The window shows the picture when the pump returns.
void TestWindowFrame::pumpHandlesWhatTheWaitingEventsPost()
{
    TestFrame frame;
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    QCoreApplication::processEvents();
    QWidget* window = frame.GetWidget();
    std::vector<int> steps;
    // Queues a step to run on the window's thread during a later pass of the event loop.
    const auto post = [window](std::function<void()> step) {
        QMetaObject::invokeMethod(window, std::move(step), Qt::QueuedConnection);
    };
    // Each step posts the next, so steps 2 and 3 exist only once the step before has run. A pump
    // that handled only what was waiting at its start would stop after step 1, before the picture
    // is asked for.
    post([&] {
        steps.push_back(1);
        post([&] {
            steps.push_back(2);
            post([&] {
                steps.push_back(3);
                frame.showPicture = true;
                frame.Invalidate(true);
            });
        });
    });
    frame.blitted = false;
    // Soil returns false where the platform keeps no window image; the pixel checks after the pump
    // are then skipped.
    const bool soiled = pelrin::test::Soil(*window, frame.ClientWidget()->geometry(), kSoil);

    PumpWaitingMessages();

    QCOMPARE(steps, (std::vector<int>{1, 2, 3}));
    QVERIFY(frame.blitted);
    if (!soiled)
        return;  // no image of the window to look at (not offscreen)
    const QImage shown = pelrin::test::ShownImage(*window);
    const QPoint client = frame.ClientWidget()->mapTo(window, QPoint(0, 0));
    QCOMPARE(pelrin::test::CountColour(shown, frame.ClientWidget()->geometry(), kSoil), 0);
    // Point (31, 1) of the client area falls inside the red part of the picture, which starts at x
    // 30.
    QCOMPARE(QColor(shown.pixel(client + QPoint(31, 1))), QColor(Qt::red));  // the picture
}

QTEST_MAIN(TestWindowFrame)
#include "test_window_frame.moc"
