// Dialogs from templates: their controls, how they end, their modal loops, message boxes and the
// file-open dialog.

#include "platform/window/controls.h"
#include "platform/window/dialogunits.h"
#include "platform/window/fileopen.h"
#include "platform/window/messagebox.h"
#include "platform/window/tdialog.h"
#include "support/windowsupport.h"
#include "platform/window/tframewindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace pelrin::test;

// Registering these two types as metatypes is what lets the QTest data columns in
// executeResults_data and fileChooserHook_data hold them, and lets QFETCH read them back.
Q_DECLARE_METATYPE(FileOpenOutcome)
Q_DECLARE_METATYPE(pelrin::test::ModalAction)

namespace {

// These are the resource ids for the three templates and the two pictures registered in
// initTestCase. Dialogs and controls find them by number, so each id must match its registration.
constexpr int kMainTemplate = 500;
constexpr int kDefaultButtonTemplate = 501;
constexpr int kPlacedTemplate = 502;
constexpr int kIconResource = 900;
constexpr int kBitmapResource = 901;

// Controls with this flag set are shown and reachable by Tab. A control built with ctl::Visible
// alone, such as the Help button, gets only click focus, as controlKinds checks.
constexpr unsigned kTab = ctl::Visible | ctl::TabStop;

// Each call builds the template afresh, so the geometry test can walk the very control list that
// was registered and compare every rectangle. All positions and sizes are in dialog units.
DialogTemplate MainTemplate()
{
    // Radio buttons 120 to 122 form one group, and the Group flag on 130 starts a second group
    // with 131. Frame 108 has no Visible flag, so it must come out hidden. The Icon and Bitmap
    // entries carry their picture's resource id as an extra field.
    return {
        .id = kMainTemplate,
        .caption = "Address of Parent Directory ",
        .x = 0, .y = 0, .cx = 240, .cy = 155,
        .style = ds::SysMenu | ds::ContextHelp | ds::ModalFrame,
        .controls = {
            {101, ControlKind::Edit, "", 22, 16, 201, 15, kTab},
            {1, ControlKind::PushButton, "Rename &Files", 173, 129, 46, 14, kTab},
            {2, ControlKind::PushButton, "Cancel", 85, 129, 46, 14, kTab},
            {103, ControlKind::StaticLeft, "Full && address", 58, 35, 136, 10, ctl::Visible},
            {104, ControlKind::StaticCentreSunken, "centred", 92, 39, 97, 18, ctl::Visible},
            {105, ControlKind::StaticLeftBordered, "bordered", 12, 64, 201, 25, ctl::Visible},
            {110, ControlKind::CheckBoxLeftText, "All files", 99, 66, 52, 9, kTab},
            {111, ControlKind::CheckBox, "mp3 files", 99, 77, 52, 9, kTab},
            {120, ControlKind::AutoRadioButton, "One", 10, 90, 50, 10, kTab},
            {121, ControlKind::AutoRadioButton, "Two", 10, 100, 50, 10, kTab},
            {122, ControlKind::AutoRadioButton, "Three", 10, 110, 50, 10, kTab},
            {130, ControlKind::AutoRadioButton, "Four", 70, 90, 50, 10, kTab | ctl::Group},
            {131, ControlKind::AutoRadioButton, "Five", 70, 100, 50, 10, kTab},
            {108, ControlKind::EtchedFrame, "Frame1", 47, 60, 112, 55, 0},
            {9, ControlKind::PushButton, "Help", 21, 129, 46, 14, ctl::Visible},
            {3, ControlKind::Icon, "", 200, 46, 21, 20, ctl::Visible, kIconResource},
            {5, ControlKind::Bitmap, "", 10, 23, 50, 36, ctl::Visible, kBitmapResource},
            {140, ControlKind::Edit, "", 150, 90, 40, 12, kTab | ctl::AutoHScroll},
        },
    };
}

// A dialog whose handlers record what they saw when their command arrived.
class TestDialog : public TDialog {
public:
    // The constructor only forwards to TDialog. The controls come from the template registered
    // under id, and the handlers come from Commands.
    TestDialog(TWindow* parent, TResId id) : TDialog(parent, id) {}

    // This class's table is searched first, then TDialog's. An id with no handler here, such as
    // Help (9), goes to the base class; the "without a handler" row shows that clicking it leaves
    // the dialog running.
    TCommand Find(int id) override
    {
        if (TCommand command = Commands.Find(*this, id))
            return command;
        return TDialog::Find(id);
    }
    // The base setup runs first, then the call is counted and visibility is noted.
    // setupRunsOnceBeforeTheDialogIsShown expects one call over two Execute runs, with the widget
    // still hidden at that moment.
    void SetupWindow() override
    {
        TDialog::SetupWindow();
        ++setups;
        visibleAtSetup = DialogWidget()->isVisible();
    }

    int setups = 0;
    // The field starts true, so the hidden check can pass only once SetupWindow has actually run.
    bool visibleAtSetup = true;
    std::vector<std::pair<int, bool>> seen;  // command id, checked state of its control then

private:
    // The checked state is read while the handler runs, so seen shows whether the toggle came
    // before the command. A missing control, or one that is not a button, records false.
    void Record(int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(ChildWidget(id));
        seen.emplace_back(id, button && button->isChecked());
    }
    void OnAll() { Record(110); }
    void OnTwo() { Record(121); }
    // Ends the modal loop with result 7, the id of Go, the default button in the second template.
    // That is why Enter there makes Execute return 7.
    void OnGo() { CloseWindow(7); }
    static const TCommandTable<TestDialog> Commands;
};
// Only ids 110 (All files), 121 (radio Two) and 7 (Go) have handlers. Any other command id falls
// through to TDialog::Find.
const TCommandTable<TestDialog> TestDialog::Commands = {
    {110, &TestDialog::OnAll},
    {121, &TestDialog::OnTwo},
    {7, &TestDialog::OnGo},
};

// Builds a one-colour picture. The geometry test expects the icon and bitmap controls to take
// exactly these sizes: 32 x 32 and 75 x 59 pixels.
QImage Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Converts a dialog-unit rectangle to pixels with the dialog font's base units, the scale the test
// expects dialogs to apply to their templates.
QRect Pixels(int x, int y, int cx, int cy)
{
    return DialogUnitsToPixels(QRect(x, y, cx, cy), DialogFontBaseUnits());
}

}  // namespace

class TestWindowDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsTemplateControlsAtTheirRects();
    void controlKinds();
    void executeResults_data();
    void executeResults();
    void setupRunsOnceBeforeTheDialogIsShown();
    void placedRelativeToTheParentsClientArea();
    void radioButtonsClearTheirGroupOnClickOnly();
    void radioGroupIsOneTabStopAndArrowsChooseWithinIt();
    void checkBoxSendsItsIdAfterToggling();
    void editTextIsTypedBytes();
    void editWithoutScrollingStopsAtTheRightEdge();
    void editTakesTextOfAnyLength();
    void childrenByIdAndShowChild();
    void boundStaticKeepsTheRawText();
    void messageBoxHookRecordsWithoutShowing();
    void messageBoxRunsModalOverItsOwner_data();
    void messageBoxRunsModalOverItsOwner();
    void fileChooserHook_data();
    void fileChooserHook();
    void fileDialogShowsOneFilterMatchingEveryFile();
    void dialogLeftOpenFailsAtItsDeadline();
};

// The pictures are registered before the template that names them. The icon is given as an image,
// and the bitmap as a function that produces one.
void TestWindowDialogs::initTestCase()
{
    RegisterIcon(kIconResource, Solid(32, 32, Qt::yellow));
    RegisterBitmap(kBitmapResource, [] { return Solid(75, 59, Qt::darkGreen); });
    RegisterDialogTemplate(MainTemplate());
    // This template has a DefPushButton with id 7, so Enter presses Go here. The main template has
    // no default button, so Enter there gives IDOK.
    RegisterDialogTemplate({
        .id = kDefaultButtonTemplate, .caption = "Default", .cx = 100, .cy = 60,
        .controls = {
            {101, ControlKind::Edit, "", 5, 5, 80, 12, kTab},
            {1, ControlKind::PushButton, "OK", 5, 40, 40, 14, kTab},
            {7, ControlKind::DefPushButton, "Go", 50, 40, 40, 14, kTab},
        },
    });
    // The template is placed at x 10, y -1 in dialog units. The placement test expects both
    // offsets, the negative one included, to be added to the parent's client-area origin.
    RegisterDialogTemplate({
        .id = kPlacedTemplate, .caption = "Placed", .x = 10, .y = -1, .cx = 100, .cy = 60,
        .controls = {{1, ControlKind::PushButton, "OK", 5, 40, 40, 14, kTab}},
    });
}

void TestWindowDialogs::buildsTemplateControlsAtTheirRects()
{
    // A parentless dialog is built straight from the template, and its widget exists before
    // Execute, so its geometry can be read without a modal loop.
    TestDialog dialog(nullptr, kMainTemplate);
    QDialog* widget = dialog.DialogWidget();
    QCOMPARE(widget->windowTitle(), QString("Address of Parent Directory "));
    QCOMPARE(widget->size(), Pixels(0, 0, 240, 155).size());
    for (const ControlTemplate& control : MainTemplate().controls) {
        QWidget* child = dialog.ChildWidget(control.id);
        QVERIFY2(child, qPrintable(QString::number(control.id)));
        const QRect expected = Pixels(control.x, control.y, control.cx, control.cy);
        // Pictures keep the template's top-left corner but take the image's size. For example,
        // icon 3 is 21 x 20 units in the template, yet it is expected at 32 x 32 pixels.
        if (control.kind == ControlKind::Icon || control.kind == ControlKind::Bitmap) {
            // At the template position, at the picture's own size.
            const QSize own = control.kind == ControlKind::Icon ? QSize(32, 32) : QSize(75, 59);
            QCOMPARE(child->geometry(), QRect(expected.topLeft(), own));
        } else {
            QCOMPARE(child->geometry(), expected);
        }
        // Every control with ctl::Visible must be shown, and frame 108, whose flags are 0, must be
        // hidden.
        QCOMPARE(!child->isHidden(), (control.flags & ctl::Visible) != 0);
    }
}

void TestWindowDialogs::controlKinds()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* rename = qobject_cast<QPushButton*>(dialog.ChildWidget(1));
    QVERIFY(rename);
    QCOMPARE(rename->text(), QString("Rename &Files"));  // '&' stays Qt's mnemonic marker
    QVERIFY(!rename->isDefault());
    QCOMPARE(rename->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(dialog.ChildWidget(9)->focusPolicy(), Qt::ClickFocus);  // no tab stop
    auto* label = qobject_cast<QLabel*>(dialog.ChildWidget(103));
    QVERIFY(label);
    // The template's "Full && address" shows with a single ampersand, so a doubled & becomes a
    // literal one in a static.
    QCOMPARE(label->text(), QString("Full & address"));
    QVERIFY(label->wordWrap());
    // Control 104 is centred and sunken, and 105 gets a box frame, each following its ControlKind.
    QCOMPARE(qobject_cast<QLabel*>(dialog.ChildWidget(104))->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(qobject_cast<QLabel*>(dialog.ChildWidget(104))->frameShadow(), QFrame::Sunken);
    QCOMPARE(qobject_cast<QLabel*>(dialog.ChildWidget(105))->frameShape(), QFrame::Box);
    auto* all = qobject_cast<QCheckBox*>(dialog.ChildWidget(110));
    QVERIFY(all);
    QCOMPARE(all->layoutDirection(), Qt::RightToLeft);  // text left of the box
    QCOMPARE(qobject_cast<QCheckBox*>(dialog.ChildWidget(111))->layoutDirection(), Qt::LeftToRight);
    QVERIFY(qobject_cast<QRadioButton*>(dialog.ChildWidget(120)));
    QVERIFY(qobject_cast<QLineEdit*>(dialog.ChildWidget(101)));
    // The icon control is a label whose pixmap came from resource 900; a missing registration
    // would leave the pixmap null.
    QVERIFY(!qobject_cast<QLabel*>(dialog.ChildWidget(3))->pixmap().isNull());

    TestDialog withDefault(nullptr, kDefaultButtonTemplate);
    // Only a DefPushButton becomes the default button; the main template's push buttons are not
    // defaults, as checked above.
    QVERIFY(qobject_cast<QPushButton*>(withDefault.ChildWidget(7))->isDefault());
}

void TestWindowDialogs::executeResults_data()
{
    // Each row pairs a template with a scripted action and the result Execute must return. Escape
    // and the close box both end the dialog with IDCANCEL.
    QTest::addColumn<int>("templateId");
    QTest::addColumn<ModalAction>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << kMainTemplate << Click(IDOK) << IDOK;
    QTest::newRow("Cancel button") << kMainTemplate << Click(IDCANCEL) << IDCANCEL;
    QTest::newRow("Escape") << kMainTemplate << Key(Qt::Key_Escape) << IDCANCEL;
    QTest::newRow("close box") << kMainTemplate << Close() << IDCANCEL;
    QTest::newRow("Enter with no default button sends IDOK") << kMainTemplate << Key(Qt::Key_Return) << IDOK;
    QTest::newRow("Enter presses the default button") << kDefaultButtonTemplate << Key(Qt::Key_Return) << 7;
    // Focus is moved to OK before Enter, so the focused push button wins over the default Go, and
    // the result is IDOK rather than 7.
    QTest::newRow("Enter presses the focused button")
        << kDefaultButtonTemplate
        << Sequence({[](QWidget& modal) { Control(modal, IDOK)->setFocus(); }, Key(Qt::Key_Enter)})
        << IDOK;
    // Help (9) has no handler, so clicking it must leave the dialog running; the following Cancel
    // click then decides the result.
    QTest::newRow("a control without a handler does nothing")
        << kMainTemplate << Sequence({Click(9), Click(IDCANCEL)}) << IDCANCEL;
}

void TestWindowDialogs::executeResults()
{
    QFETCH(int, templateId);
    QFETCH(ModalAction, action);
    QFETCH(int, result);
    // The script exists before Execute so the action runs inside the dialog's modal loop. The test
    // expects it to have started once and recorded nothing unexpected.
    ModalScript script;
    script.Then(action);
    TestDialog dialog(nullptr, templateId);
    QCOMPARE(dialog.Execute(), result);
    QCOMPARE(script.Started(), 1);
    QCOMPARE(script.Unexpected(), 0);
    // After Execute returns, the widget is hidden and the dialog no longer reports itself running.
    QVERIFY(!dialog.DialogWidget()->isVisible());
    QVERIFY(!dialog.IsRunning());
}

void TestWindowDialogs::setupRunsOnceBeforeTheDialogIsShown()
{
    ModalScript script;
    // The actions are used in order, one per modal loop: the first Execute gets OK, the second
    // gets Cancel. Both runs use the same dialog object.
    script.Then(Click(IDOK)).Then(Click(IDCANCEL));
    TestDialog dialog(nullptr, kMainTemplate);
    QCOMPARE(dialog.Execute(), IDOK);
    QCOMPARE(dialog.Execute(), IDCANCEL);
    QCOMPARE(dialog.setups, 1);
    QVERIFY(!dialog.visibleAtSetup);
}

void TestWindowDialogs::placedRelativeToTheParentsClientArea()
{
    TFrameWindow frame(nullptr, "Parent");
    // The parent is placed at 300, 120 and shown first, so its client area has a real screen
    // position for the dialog to be placed against.
    frame.Attr = {300, 120, 300, 300};
    frame.Show(SW_SHOW);
    QVERIFY(QTest::qWaitForWindowExposed(frame.GetWidget()));
    QPoint shownAt;
    ModalScript script;
    // The dialog's position is recorded while its loop runs, before the OK click ends it.
    script.Then([&](QWidget& modal) {
        shownAt = modal.pos();
        ClickControl(modal, IDOK);
    });
    auto* dialog = new TestDialog(&frame, kPlacedTemplate);
    QCOMPARE(dialog->Execute(), IDOK);
    // The expected position is the client area's global origin plus the template's (10, -1),
    // converted to pixels. The dialog's parent widget is the frame's outer widget, not its client
    // widget.
    const QPoint expected = frame.ClientWidget()->mapToGlobal(QPoint(0, 0)) + Pixels(10, -1, 0, 0).topLeft();
    QCOMPARE(shownAt, expected);
    QCOMPARE(dialog->DialogWidget()->parentWidget(), frame.GetWidget());
}

void TestWindowDialogs::radioButtonsClearTheirGroupOnClickOnly()
{
    TestDialog dialog(nullptr, kMainTemplate);
    QWidget& widget = *dialog.DialogWidget();
    // These objects bind to radio buttons that already exist in the template, found by id; no new
    // widgets are made.
    auto* one = new TRadioButton(&dialog, 120);
    auto* two = new TRadioButton(&dialog, 121);
    auto* three = new TRadioButton(&dialog, 122);
    auto* four = new TRadioButton(&dialog, 130);
    auto* five = new TRadioButton(&dialog, 131);

    // Code may check several; nothing is cleared then.
    one->Check();
    three->SetCheck(BF_CHECKED);
    four->Check();
    QCOMPARE(one->GetCheck(), BF_CHECKED);
    QCOMPARE(three->GetCheck(), BF_CHECKED);

    // A click checks the button and clears the rest of its group, not the other group.
    QVERIFY(ClickControl(widget, 121));
    QCOMPARE(one->GetCheck(), BF_UNCHECKED);
    QCOMPARE(two->GetCheck(), BF_CHECKED);
    QCOMPARE(three->GetCheck(), BF_UNCHECKED);
    QCOMPARE(four->GetCheck(), BF_CHECKED);
    QCOMPARE(five->GetCheck(), BF_UNCHECKED);

    // Clicking the checked button keeps it checked; its id arrives after the change.
    QVERIFY(ClickControl(widget, 121));
    QCOMPARE(two->GetCheck(), BF_CHECKED);
    // Clicking Five moves the second group's check away from Four and leaves Two alone.
    QVERIFY(ClickControl(widget, 131));
    QCOMPARE(four->GetCheck(), BF_UNCHECKED);
    QCOMPARE(two->GetCheck(), BF_CHECKED);
    // Only handled ids are recorded: the two clicks on 121. Id 131 has no handler. Both records
    // show true, so the id arrives after the check has changed.
    QCOMPARE(dialog.seen, (std::vector<std::pair<int, bool>>{{121, true}, {121, true}}));
}

// Each group of radio buttons is one stop of Tab: its checked button, or its first shown one while
// none is checked. The arrow keys choose the next or the previous shown button of the group, round
// its ends, as a click does (the id arrives), and never reach the other group. Screen readers are
// told these are radio buttons, checked or not.
void TestWindowDialogs::radioGroupIsOneTabStopAndArrowsChooseWithinIt()
{
    TestDialog dialog(nullptr, kMainTemplate);
    // Lists which of the five radio buttons take Tab focus, in template order. The group's one tab
    // stop follows its check.
    const auto tabStops = [&dialog] {
        QList<int> ids;
        for (int id : {120, 121, 122, 130, 131}) {
            if (dialog.ChildWidget(id)->focusPolicy() & Qt::TabFocus)
                ids << id;
        }
        return ids;
    };
    const auto checked = [&dialog] {
        QList<int> ids;
        for (int id : {120, 121, 122, 130, 131}) {
            if (qobject_cast<QAbstractButton*>(dialog.ChildWidget(id))->isChecked())
                ids << id;
        }
        return ids;
    };
    const auto arrow = [&dialog](int id, Qt::Key key) { QTest::keyClick(dialog.ChildWidget(id), key); };
    // With nothing checked, each group's first button is its tab stop: 120 and 130.
    QCOMPARE(tabStops(), (QList<int>{120, 130}));

    // Checking by code moves the first group's tab stop to Three without any key or click.
    auto* three = new TRadioButton(&dialog, 122);
    three->Check();
    QCOMPARE(tabStops(), (QList<int>{122, 130}));
    arrow(122, Qt::Key_Down);  // round to the first
    QCOMPARE(checked(), (QList<int>{120}));
    QCOMPARE(tabStops(), (QList<int>{120, 130}));
    // Right moves forward just as Down does.
    arrow(120, Qt::Key_Right);
    QCOMPARE(checked(), (QList<int>{121}));
    // Reaching Two by arrow sends its id, as a click would, with the check already set.
    QCOMPARE(dialog.seen, (std::vector<std::pair<int, bool>>{{121, true}}));
    dialog.ChildWidget(122)->hide();  // a hidden button is passed over
    // Down from Two passes over hidden Three and goes round to One.
    arrow(121, Qt::Key_Down);
    QCOMPARE(checked(), (QList<int>{120}));
    // Up from One goes round backwards, again over hidden Three, to Two.
    arrow(120, Qt::Key_Up);
    QCOMPARE(checked(), (QList<int>{121}));
    arrow(131, Qt::Key_Left);  // the other group
    // Left from Five checks Four in the second group, and Two stays checked in the first.
    QCOMPARE(checked(), (QList<int>{121, 130}));
    QCOMPARE(tabStops(), (QList<int>{121, 130}));

    // The accessible interface must report a checkable radio button, its checked state and its
    // label text as the name.
    QAccessibleInterface* two = QAccessible::queryAccessibleInterface(dialog.ChildWidget(121));
    QVERIFY(two);
    QCOMPARE(two->role(), QAccessible::RadioButton);
    QVERIFY(two->state().checkable);
    QVERIFY(two->state().checked);
    QCOMPARE(two->text(QAccessible::Name), QString("Two"));
    QVERIFY(!QAccessible::queryAccessibleInterface(dialog.ChildWidget(120))->state().checked);
}

void TestWindowDialogs::checkBoxSendsItsIdAfterToggling()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* all = new TCheckBox(&dialog, 110);
    QVERIFY(ClickControl(*dialog.DialogWidget(), 110));
    QCOMPARE(all->GetCheck(), BF_CHECKED);
    QVERIFY(ClickControl(*dialog.DialogWidget(), 110));
    QCOMPARE(all->GetCheck(), BF_UNCHECKED);
    all->Check();  // code does not send the id
    // Each click records the state after toggling: true, then false. Check from code adds nothing.
    QCOMPARE(dialog.seen, (std::vector<std::pair<int, bool>>{{110, true}, {110, false}}));
    // Toggle after Check flips the box back to unchecked.
    all->Toggle();
    QCOMPARE(all->GetCheck(), BF_UNCHECKED);
}

void TestWindowDialogs::editTextIsTypedBytes()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* edit = new TEdit(&dialog, 101);
    // The string holds non-ASCII bytes; GetText must return exactly the bytes that were typed.
    const std::string typed = "/m/Mot\xc3\xb6rhead";
    QVERIFY(TypeText(*dialog.DialogWidget(), 101, typed));
    QCOMPARE(edit->GetText(), typed);
    edit->SetText("/tmp");
    // Typing does not clear the edit, so after SetText("/tmp") the typed "/x" is appended, giving
    // "/tmp/x".
    QVERIFY(TypeText(*dialog.DialogWidget(), 101, "/x"));
    QCOMPARE(edit->GetText(), std::string("/tmp/x"));

    TestDialog limited(nullptr, kMainTemplate);
    // The third argument limits the edit to 5 characters: of the 7 typed, "abcde" are kept.
    auto* short5 = new TEdit(&limited, 101, 5);
    QVERIFY(TypeText(*limited.DialogWidget(), 101, "abcdefg"));
    QCOMPARE(short5->GetText(), std::string("abcde"));
}

void TestWindowDialogs::editWithoutScrollingStopsAtTheRightEdge()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* fixed = new TEdit(&dialog, 101);
    // Edit 101 has no AutoHScroll and 140 has it. The same 300 characters are typed into both.
    auto* scrolling = new TEdit(&dialog, 140);
    const std::string longText(300, 'W');
    QVERIFY(TypeText(*dialog.DialogWidget(), 101, longText));
    QVERIFY(TypeText(*dialog.DialogWidget(), 140, longText));
    const std::string kept = fixed->GetText();
    QVERIFY(!kept.empty());
    // The edit without scrolling keeps some but not all of the text, and what it keeps must fit
    // inside its width.
    QVERIFY(kept.size() < longText.size());
    QVERIFY(fixed->LineEdit()->fontMetrics().horizontalAdvance(QString::fromStdString(kept))
            < fixed->LineEdit()->width());
    QCOMPARE(scrolling->GetText(), longText);
    fixed->SetText(longText);  // set by the program: kept whole
    QCOMPARE(fixed->GetText(), longText);
}

// Without a limit of its own an edit takes any length, beyond Qt's default of 32767 characters:
// set, typed and pasted text alike.
void TestWindowDialogs::editTakesTextOfAnyLength()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* edit = new TEdit(&dialog, 140);
    // 40000 characters is above Qt's default limit of 32767, which the comment above says a TEdit
    // without its own limit does not keep.
    const std::string set(40000, 'a');
    edit->SetText(set);
    QCOMPARE(edit->GetText().size(), set.size());
    QVERIFY(TypeText(*dialog.DialogWidget(), 140, "/b"));
    QCOMPARE(edit->GetText(), set + "/b");
    QGuiApplication::clipboard()->setText(QString(40000, 'c'));
    // Moves the cursor to the end without selecting, so the paste appends 40000 more characters
    // for 80002 in all.
    edit->LineEdit()->end(false);
    QTest::keyClick(edit->LineEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->GetText(), set + "/b" + std::string(40000, 'c'));

    TestDialog limited(nullptr, kMainTemplate);
    auto* short5 = new TEdit(&limited, 140, 5);
    // The character limit also cuts text set by code, unlike the width stop, which lets SetText
    // keep the whole text.
    short5->SetText("abcdefg");
    QCOMPARE(short5->GetText(), std::string("abcde"));
}

void TestWindowDialogs::childrenByIdAndShowChild()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* edit = new TEdit(&dialog, 101);
    // ChildWithId gives the bound TEdit, or null for a template control without an object (103),
    // while ChildWidget still finds 103's widget.
    QCOMPARE(dialog.ChildWithId(101), edit);
    QCOMPARE(dialog.ChildWithId(103), nullptr);  // a control without an object
    QVERIFY(dialog.ChildWidget(103));
    // ShowChild works on a control's widget whether or not it has an object, and returns false for
    // an id no control has (999).
    QVERIFY(dialog.ShowChild(103, false));
    QVERIFY(dialog.ChildWidget(103)->isHidden());
    edit->Show(SW_HIDE);
    QVERIFY(!edit->IsWindowVisible());
    QVERIFY(dialog.ShowChild(101, true));
    QVERIFY(edit->IsWindowVisible());
    QVERIFY(!dialog.ShowChild(999, true));
}

void TestWindowDialogs::boundStaticKeepsTheRawText()
{
    TestDialog dialog(nullptr, kMainTemplate);
    auto* label = new TStatic(&dialog, 103);
    // GetText returns the text as the template gives it, with the doubled ampersand, while the
    // label itself shows a single &.
    QCOMPARE(label->GetText(), std::string("Full && address"));
    // Text set by code is kept raw too, newline included; only the QLabel shows the single-& form.
    label->SetText("Trying to rename 'a && b'\nbut");
    QCOMPARE(label->GetText(), std::string("Trying to rename 'a && b'\nbut"));
    QCOMPARE(label->Label()->text(), QString("Trying to rename 'a & b'\nbut"));
}

void TestWindowDialogs::messageBoxHookRecordsWithoutShowing()
{
    // While a MessageBoxRecorder exists, MessageBox returns IDOK without opening a box, so the
    // script never starts. Each call is recorded with its owner, text, caption and flags.
    ModalScript script;
    MessageBoxRecorder boxes;
    TestDialog dialog(nullptr, kMainTemplate);
    QCOMPARE(MessageBox(&dialog, "No Directory Entered", "Entry Error"), IDOK);
    QCOMPARE(MessageBox(&dialog, "The Directory does not seem to exist!", "Entry Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    QCOMPARE(script.Started(), 0);
    QCOMPARE(boxes.Boxes().size(), std::size_t(2));
    QCOMPARE(boxes.Boxes()[0].owner, &dialog);
    QCOMPARE(boxes.Boxes()[0].text, std::string("No Directory Entered"));
    QCOMPARE(boxes.Boxes()[0].caption, std::string("Entry Error"));
    QVERIFY(!boxes.Boxes()[0].exclamation());
    // Only the call with MB_ICONEXCLAMATION reports exclamation.
    QVERIFY(boxes.Boxes()[1].exclamation());
}

void TestWindowDialogs::messageBoxRunsModalOverItsOwner_data()
{
    // Each row maps MessageBox flags to the QMessageBox icon the shown box must carry.
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("icon");
    QTest::newRow("plain") << MB_OK << int(QMessageBox::NoIcon);
    QTest::newRow("exclamation") << (MB_OK | MB_ICONEXCLAMATION) << int(QMessageBox::Warning);
}

void TestWindowDialogs::messageBoxRunsModalOverItsOwner()
{
    QFETCH(unsigned, flags);
    QFETCH(int, icon);
    TestDialog owner(nullptr, kMainTemplate);
    QString title, text;
    int shownIcon = -1;
    int buttons = 0;
    QWidget* parent = nullptr;
    ModalScript script;
    // With no recorder, a real QMessageBox runs modally. Its properties are read while it is open,
    // then IDOK ends it.
    script.Then([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        // If some other modal shows up, the fields keep their starting values and the comparisons
        // below fail.
        if (box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = box->icon();
            buttons = int(box->buttons().size());
            parent = box->parentWidget();
        }
        ClickControl(modal, IDOK);
    });
    QCOMPARE(MessageBox(&owner, "Name Duplication text", "Name Duplication", flags), IDOK);
    QCOMPARE(script.Started(), 1);
    QCOMPARE(title, QString("Name Duplication"));
    QCOMPARE(text, QString("Name Duplication text"));
    QCOMPARE(shownIcon, icon);
    QCOMPARE(buttons, 1);
    QCOMPARE(parent, owner.GetWidget());
}

void TestWindowDialogs::fileChooserHook_data()
{
    // The "failed" row must end with IDCANCEL, an empty name and the chooser's error code 12290
    // stored in data.Error; 12290 is simply the code given to Failed.
    QTest::addColumn<FileOpenOutcome>("outcome");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<long>("error");
    QTest::newRow("chosen") << Chosen("/music/sub/01 a.mp3") << IDOK << "/music/sub/01 a.mp3" << 0L;
    QTest::newRow("cancelled") << Cancelled() << IDCANCEL << "" << 0L;
    QTest::newRow("failed") << Failed(12290) << IDCANCEL << "" << 12290L;
}

void TestWindowDialogs::fileChooserHook()
{
    QFETCH(FileOpenOutcome, outcome);
    QFETCH(int, result);
    QFETCH(QString, fileName);
    QFETCH(long, error);
    // The stub hands out the listed outcomes in turn and records each request. One Execute should
    // make exactly one request.
    FileChooserStub chooser({outcome});
    TOpenSaveData data(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, "(All Files(*.*)|*.*|", "", "*");
    data.Error = 99;  // a stale code must not survive
    QCOMPARE(TFileOpenDialog(nullptr, data).Execute(), result);
    QCOMPARE(QString::fromStdString(data.FileName), fileName);
    QCOMPARE(data.Error, error);
    QCOMPARE(chooser.Requests().size(), std::size_t(1));
    // The filter string and the flags must reach the chooser unchanged.
    QCOMPARE(chooser.Requests()[0].Filter, std::string("(All Files(*.*)|*.*|"));
    QCOMPARE(chooser.Requests()[0].Flags, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
}

void TestWindowDialogs::fileDialogShowsOneFilterMatchingEveryFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file without a dot (README) and one with an extension are made, to show that the dialog's
    // single filter lists files that have no dot.
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString dotless = dir.filePath("sub/README");
    QFile file(dotless);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile other(dir.filePath("sub/01 a.mp3"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    // The working directory is saved first; choosing a file must not change it, as the last
    // comparison checks.
    const QString workingDir = QDir::currentPath();
    QStringList filterItems;
    bool listed = false;
    ModalScript script;
    script.Then([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog)
            return;
        // The combo and the list are children of Qt's widget-based file dialog, found by object
        // name. If they are not found, filterItems stays empty or listed stays false, and the
        // checks fail.
        if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo")) {
            for (int i = 0; i < combo->count(); ++i)
                filterItems << combo->itemText(i);
        }
        dialog->setDirectory(dir.filePath("sub"));
        // The directory is listed in the background: look for the dotless file until it shows.
        auto* poll = new QTimer(dialog);
        // The counter lives on the heap because the lambda copies its captures by value. It is
        // deleted once polling stops.
        auto* waited = new int(0);
        QObject::connect(poll, &QTimer::timeout, dialog, [=, &listed] {
            auto* view = dialog->findChild<QAbstractItemView*>("listView");
            QAbstractItemModel* model = view ? view->model() : nullptr;
            const QModelIndex root = view ? view->rootIndex() : QModelIndex();
            for (int row = 0; model && row < model->rowCount(root); ++row)
                listed = listed || model->index(row, 0, root).data().toString() == "README";
            // Polling gives up after 250 ticks of 20 ms, about 5 s. The file is chosen either way,
            // so the dialog always ends, and listed tells whether README was shown.
            if (listed || ++*waited > 250) {
                poll->stop();
                delete waited;
                ChooseFile(dotless.toStdString())(*dialog);
            }
        });
        poll->start(20);
    });
    TOpenSaveData data(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, "(All Files(*.*)|*.*|", "", "*");
    QCOMPARE(TFileOpenDialog(nullptr, data).Execute(), IDOK);
    // The filter string gives one combo entry, the text before its first bar; the trailing bar
    // adds no empty entry.
    QCOMPARE(filterItems, QStringList{"(All Files(*.*)"});
    QVERIFY(listed);
    QCOMPARE(QString::fromStdString(data.FileName), dotless);
    QCOMPARE(QDir::currentPath(), workingDir);
}

// A script that leaves a dialog open does not hang its test: at the dialog's deadline the test
// function fails with a message naming the dialog, the dialog ends without an answer, and the
// test program goes on. Shown by a Qt Test program of its own (overdue_child.cpp), whose failures
// are the point: each of its functions prints what Execute returned and what the script recorded.
void TestWindowDialogs::dialogLeftOpenFailsAtItsDeadline()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    // PELRIN_OVERDUE_CHILD names the child test program. Output is merged so failures and printed
    // lines come back in one stream, in order.
    child.start(PELRIN_OVERDUE_CHILD, {});
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(clock.elapsed() < 20000, "far longer than four deadlines of 0.3 s");  // loose: no hang
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 3);  // Qt Test: the number of failed functions

    // This suffix follows each overdue dialog's name, both in the FAIL lines and in the lines the
    // child prints itself.
    const QString overdue = " still open 300 ms after its modal loop started: the script left it open";
    const QString fail = "FAIL!  : OverdueChild::";
    QStringList seen;
    // Only the lines of interest are kept, and each is cut at ", 0 skipped", so the Totals line is
    // compared without the counts and time that follow.
    for (const QString& line : QString::fromUtf8(child.readAll()).split('\n')) {
        if (line.startsWith("FAIL!") || line.contains(": result=") || line.contains(overdue)
            || line.startsWith("PASS   : OverdueChild::later") || line.startsWith("Totals:"))
            seen << line.section(", 0 skipped", 0, 0);
    }
    // The expected order has each failing function's FAIL line before its own printout. The nested
    // case fails twice, inner box first, and the later function still runs and passes.
    const QStringList expected{
        fail + "actionLeavesTheDialogOpen() dialog \"Left open\"" + overdue,
        "left open: result=0 overdue=1",
        "left open: dialog \"Left open\"" + overdue,
        fail + "escapeOnTheBoxLeavesItsDialogOpen() dialog \"Picture options\"" + overdue,
        "box escaped: result=0 overdue=1",
        "box escaped: dialog \"Picture options\"" + overdue,
        // The box inside the dialog first, then the dialog, which its action left open as well.
        fail + "nestedBoxLeftOpen() dialog \"Missing data\"" + overdue,
        fail + "nestedBoxLeftOpen() dialog \"Picture options\"" + overdue,
        "nested: result=0 overdue=2",
        "nested: dialog \"Missing data\"" + overdue,
        "nested: dialog \"Picture options\"" + overdue,
        "later: result=1 overdue=0",
        "PASS   : OverdueChild::laterFunctionsRun()",
        "Totals: 3 passed, 3 failed",
    };
    QCOMPARE(seen, expected);
}

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestWindowDialogs)
#include "test_window_dialogs.moc"
