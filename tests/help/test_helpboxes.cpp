// The information boxes: each box's title, texts (as shown: "&&" is one ampersand, line breaks and
// indents kept), pictures at their own size and place, its position over the parent, and the three
// ways of closing it. Each Help menu command opens its own box.

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include "app/mainwindowtest.h"
#include "app/twndw.h"
#include "help/tdlg3.h"
#include "platform/window/dialogunits.h"
#include "platform/window/resources.h"
#include "support/windowsupport.h"

using namespace pelrin;

namespace {

using Texts = QList<QPair<int, QString>>;

// Finds the control by id and returns its text if it is a QLabel. If the control is missing or is
// not a label, it returns a marker naming the id instead, so the QCOMPARE on the whole list shows
// which text is absent.
QString LabelText(QWidget& modal, int id)
{
    auto* label = qobject_cast<QLabel*>(test::Control(modal, id));
    return label ? label->text() : QString("<no text %1>").arg(id);
}

// Converts a rectangle in dialog units to pixels with the dialog font's base units. Expected Close
// rectangles and picture corners are written in dialog units and go through this; passing zero
// width and height keeps only the converted top-left.
QRect Pixels(int x, int y, int cx, int cy)
{
    return DialogUnitsToPixels(QRect(x, y, cx, cy), DialogFontBaseUnits());
}

}  // namespace

// Shows one main window for the whole run. Each test opens a TDlg3 over it by resource id (16
// About, 17 General Help, 18 Directory Selection, 19 Some notes, 21 File Type help, as the data
// rows name them). A ModalScript acts on the dialog while its modal loop runs.
class TestHelpBoxes : public QObject {
    Q_OBJECT

private:
    test::WindowTestSettings m_settings;
    std::unique_ptr<TWndw> m_window;

private slots:
    // The settings are prepared before the main window is shown; a failed Prepare stops here,
    // before the window is created.
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
        m_window = test::ShowMainWindow();
    }

    // Destroys the main window at the end of the run, while the application still exists.
    void cleanupTestCase() { m_window.reset(); }

    // Each row gives a box id, its title, the Close button's rectangle in dialog units, and
    // (control id, text) pairs. The texts are what the labels show, with doubled ampersands
    // already collapsed to one.
    void boxShowsItsTitleAndTexts_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QRect>("close");  // the Close button, dialog units
        QTest::addColumn<Texts>("texts");

        // The pairs are not in id order (109, then 104, then 103). Both the shown list and the
        // expected list are built from this same list, so only the texts need to match, position
        // by position.
        QTest::newRow("General Help") << 17 << "General Help" << QRect(332, 317, 50, 14) << Texts{
            {101, "PelRin is a program that will search a given directory-tree, that is the directory "
                  "named and every subdirectory of that directory and their subdirectories, looking "
                  "for files whose names start with numerals and whose name Extension can be defined."},
            {102, "The leading numerals, up to the first non-numeric character, will be removed from "
                  "the name.  If the removal of the numeric characters would result in name "
                  "duplication, or if any other conflict arises, you will be consulted."},
            {105, "Thus, a file named\n          131416 Joe35.mp3\ncan be renamed\n          Joe35.mp3"},
            {106, "The Extension options are 'mp3', 'm4a' and 'm4p', all or any of which can be "
                  "selected.\nAlternatively, every file type can be examined."},
            {107, "Whilst, a file named\n          131416 Joe35.dat\ncould remain unaltered."},
            {108, "A file named\n          131416 Joe35.dat\ncould simultaneously  be renamed\n"
                  "          Joe35.dat"},
            {109, "Or, with an alternative option:"},
            {104, "Or, of course, files of all 3 types mp3, m4a & m4p could  be renamed including or "
                  "omitting other file types."},
            {103, "There are two sets of picture to cheer-up your day.  Using the Menu 'Options' you "
                  "can select which type you prefer, or a mixture, or none at all!"},
            {110, "File, 'Preview Job' shows what a job would do before anything is renamed; "
                  "'Rename Now' then runs it.  File, 'Undo Last Job' gives the files of the last "
                  "job their old names back (every job keeps a journal for it).  File, 'Show "
                  "Results' opens results.txt.  Options, 'Rename Options' sets what else goes "
                  "from a name.  The command pelrin-cli does all of this in a terminal (man "
                  "pelrin-cli).  While a job, an undo or a preview runs, a 'Stop' button stands "
                  "where 'Start' was: Stop or the Escape key ends it after the file in hand, and "
                  "Undo Last Job can take back what a stopped job renamed.  Exit during a job, "
                  "also in a question, stops the job the same way and then ends PelRin."},
        };
        QTest::newRow("Directory Selection") << 18 << "Directory Selection" << QRect(232, 123, 50, 14) << Texts{
            {101, "You can type in the name of the Top Directory of the tree you want to search, or "
                  "you can use the 'Browse' button."},
            {102, "If you type the name in, you must give the full address of the Top Directory eg:\n"
                  "                       /home/you/Music/Songs"},
            {103, "If you use the Browse button,  navigate as usual to the directory you want to use "
                  "and choose it: no file in it needs to be picked.\n\nThe name of that directory "
                  "will then be entered into the space provided.  '~' stands for your home folder, and "
                  "a name that does not begin with '/' is taken from the folder PelRin was started in."},
        };
        QTest::newRow("Some notes") << 19 << "Some notes" << QRect(164, 90, 50, 14) << Texts{
            {101, "The figure given for the number of files examined will probably not be exactly the "
                  "number of files in the directories.  This is because some files will be examined "
                  "twice, for example if their name has changed.  \n\nThe number given for the files "
                  "renamed, will, however, be accurate."},
        };
        QTest::newRow("File Type help") << 21 << "File Type help" << QRect(176, 68, 50, 14) << Texts{
            {101, "By ticking the requisit box you can arrange for PelRin to alter the name of all "
                  "files in the speciifed directory tree that have leading digits in their filename, "
                  "or you can select only those particular music-file types from which you wish to "
                  "remove the leading numerals of the file name."},
        };
        QTest::newRow("About") << 16 << "About PelRin" << QRect(195, 128, 50, 14) << Texts{
            {101, "PelRin is a program to remove leading digits from the file names of mp3 and "
                  "similar music files.\nVersion 3.0 (9/08/2005)"},
        };
    }

    // Inside the modal loop, the script records the title, each label's text, the Close button's
    // geometry, text and default flag, and the class of every tab-focusable child. It then clicks
    // Close. All checks run after Execute returns, outside the script's lambda.
    void boxShowsItsTitleAndTexts()
    {
        QFETCH(int, box);
        QFETCH(QString, title);
        QFETCH(QRect, close);
        QFETCH(Texts, texts);
        QString shownTitle;
        QStringList shown;
        QRect closeRect;
        QString closeText;
        // Starts true so that, if no Close push button is found, the later
        // QVERIFY(!closeIsDefault) fails along with the empty closeText.
        bool closeIsDefault = true;
        QStringList focusable;
        test::ModalScript script;
        script.Then([&](QWidget& modal) {
            shownTitle = modal.windowTitle();
            for (const auto& [id, text] : texts)
                shown << LabelText(modal, id);
            if (auto* button = qobject_cast<QPushButton*>(test::Control(modal, IDCANCEL))) {
                closeRect = button->geometry();
                closeText = button->text();
                closeIsDefault = button->isDefault();
            }
            for (QWidget* child : modal.findChildren<QWidget*>()) {
                // Any child that takes Tab focus is listed by class name, so a label or other
                // control accepting focus would make the list longer than the single expected
                // entry.
                if (child->focusPolicy() & Qt::TabFocus)
                    focusable << child->metaObject()->className();
            }
            // Without this click the modal loop would not end and Execute would not return.
            test::ClickControl(modal, IDCANCEL);
        });
        TDlg3 dialog(m_window.get(), TResId(box));
        QCOMPARE(dialog.Execute(), IDCANCEL);
        QCOMPARE(shownTitle, title);
        QStringList expected;
        for (const auto& [id, text] : texts)
            expected << text;
        QCOMPARE(shown, expected);
        QCOMPARE(closeText, QString("Close"));
        // The Close rectangle is compared in pixels, after converting the row's dialog units with
        // the dialog font's base units.
        QCOMPARE(closeRect, Pixels(close.x(), close.y(), close.width(), close.height()));
        QVERIFY(!closeIsDefault);
        QCOMPARE(focusable, QStringList{"QPushButton"});  // Close is the one control with focus
    }

    void aboutBoxPicturesAndMakersLines()
    {
        // Each picture has a control id, a top-left corner in dialog units and a size in pixels.
        // Only the corner is converted; the picture keeps its own size.
        struct Picture {
            int id;
            QPoint dialogUnits;
            QSize size;
        };
        const Picture pictures[] = {
            {3, {241, 46}, {32, 32}}, {103, {242, 78}, {32, 32}}, {5, {10, 23}, {75, 59}}};
        QStringList problems;
        QStringList makers;
        test::ModalScript script;
        script.Then([&](QWidget& modal) {
            for (const Picture& picture : pictures) {
                auto* label = qobject_cast<QLabel*>(test::Control(modal, picture.id));
                const QRect expected(Pixels(picture.dialogUnits.x(), picture.dialogUnits.y(), 0, 0).topLeft(),
                                     picture.size);
                // A picture fails if its label is missing, has no pixmap, sits elsewhere, or its
                // pixmap has another size. Failing ids are collected, so one failure message lists
                // every bad picture at once.
                if (!label || label->pixmap().isNull() || label->geometry() != expected
                    || label->pixmap().size() != picture.size)
                    problems << QString::number(picture.id);
            }
            // Controls 102, 105 and 106 hold the maker's line, the contact paragraph and the
            // disclaimer, checked in that order below.
            for (int id : {102, 105, 106})
                makers << LabelText(modal, id);
            test::ClickControl(modal, IDCANCEL);
        });
        TDlg3 dialog(m_window.get(), TResId(16));
        QCOMPARE(dialog.Execute(), IDCANCEL);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
        // The maker's line names the project; contact and disclaimer paragraphs are there.
        QVERIFY(makers.at(0).contains("The PelRin project"));
        // Exactly one line break means the maker's text is two lines.
        QCOMPARE(makers.at(0).count('\n'), 1);
        QVERIFY(makers.at(1).contains("issue tracker"));
        QVERIFY(makers.at(2).contains("no warranty"));
    }

    // The y column is the vertical offset, in dialog units, of the box's outer frame corner from
    // the parent's client origin. Only General Help sits one unit up; every box keeps x at the
    // client's left edge.
    void boxSitsAtItsPlaceOverTheParent_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("y");
        QTest::newRow("About") << 16 << 0;
        QTest::newRow("General Help, one unit up") << 17 << -1;
        QTest::newRow("Directory Selection") << 18 << 0;
        QTest::newRow("Some notes") << 19 << 0;
        QTest::newRow("File Type help") << 21 << 0;
    }

    void boxSitsAtItsPlaceOverTheParent()
    {
        QFETCH(int, box);
        QFETCH(int, y);
        // The parent's client area at 10, 40 of the screen, so that the widest box fits beside it
        // (no dialog is placed past the screen's edge).
        QWidget& frame = *m_window->GetWidget();
        // Moves the frame by (10, 40) minus the client's current screen origin. Example: client at
        // (35, 70) and frame at (30, 45) move the frame to (5, 15). The client moves by the same
        // (-25, -30) and lands at (10, 40).
        frame.move(frame.pos() + QPoint(10, 40) - m_window->ClientWidget()->mapToGlobal(QPoint(0, 0)));
        QPoint corner;
        test::ModalScript script;
        script.Then([&](QWidget& modal) {
            // frameGeometry includes the title bar, so the corner recorded is the outer window's,
            // not the client area's.
            corner = modal.frameGeometry().topLeft();
            test::ClickControl(modal, IDCANCEL);
        });
        TDlg3 dialog(m_window.get(), TResId(box));
        dialog.Execute();
        const QPoint client = m_window->ClientWidget()->mapToGlobal(QPoint(0, 0));
        // Expected corner is the client origin plus y dialog units in pixels. With a base height
        // of 13, for instance, -1 unit would round to -2 pixels.
        QCOMPARE(corner, client + Pixels(0, y, 0, 0).topLeft());
    }

    // Each way of closing is one row, and each row runs over all five boxes.
    void everyWayOfClosingEndsTheBox_data()
    {
        QTest::addColumn<int>("way");  // 0 Close, 1 Escape, 2 close box
        QTest::newRow("Close") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }

    void everyWayOfClosingEndsTheBox()
    {
        QFETCH(int, way);
        for (int box : {16, 17, 18, 19, 21}) {
            test::ModalScript script;
            // Picks the script's one step for this row: a click on Close, the Escape key, or
            // closing the window.
            script.Then(way == 0 ? test::Click(IDCANCEL)
                        : way == 1 ? test::Key(Qt::Key_Escape)
                                   : test::Close());
            TDlg3 dialog(m_window.get(), TResId(box));
            QCOMPARE(dialog.Execute(), IDCANCEL);
            QCOMPARE(script.Unexpected(), 0);
        }
        // Closing a box by any of the three ways must leave the main window shown.
        QVERIFY(m_window->FrameWidget()->isVisible());
    }

    void closeSendsTheCancelIdAndOkIsAnsweredByTheDialog()
    {
        // The box has no table of its own: its commands are the dialog's (1 OK, 2 Cancel).
        TDlg3 dialog(m_window.get(), TResId(19));
        // Find is only asked, and the dialog is never executed. 101, a label id in box 19, has no
        // handler.
        QVERIFY(dialog.Find(IDCANCEL));
        QVERIFY(dialog.Find(IDOK));
        QVERIFY(!dialog.Find(101));
    }
};

// Creates the application and runs the private slots in declaration order, with initTestCase
// first.
QTEST_MAIN(TestHelpBoxes)
#include "test_helpboxes.moc"
