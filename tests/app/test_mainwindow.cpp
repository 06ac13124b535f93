// The main window: its place and size, its controls, menu 1 and the command table behind every
// menu item and button, the keyboard, the status lines handed to the job, the picture option read
// at setup, and the ways of leaving the program (in a child process, each must end it with 0).

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <sstream>

#include "app/mainwindowtest.h"
#include "app/pictureoption.h"
#include "app/commandline.h"
#include "app/tapp.h"
#include "app/twndw.h"
#include "engine/job/jobstate.h"
#include "platform/window/controls.h"
#include "platform/window/tapplication.h"
#include "support/windowsupport.h"

namespace {

// The letter after the mnemonic marker '&' of a menu text, in lower case ("&&" is a plain '&'),
// or a null character when the text has none.
QChar Mnemonic(const QString& text)
{
    // The loop stops one character short of the end, so a trailing '&' has no letter after it and
    // gives no mnemonic. For "Pre&view Job" it reaches i = 3, finds 'v' after the '&' and returns
    // 'v'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower();
        // This skips the second '&' of a "&&" pair, so it is not read as a new marker. In "&&x"
        // the scan resumes at 'x', so that text has no mnemonic.
        ++i;
    }
    return {};
}

}  // namespace

using namespace pelrin;

namespace {

// One entry of a menu as the window shows it; "-" stands for a separator, "[X]" for a pop-up X.
struct ShownEntry {
    QString text;
    int id;
};

// Flattens one level of actions into text and id pairs. Separators and pop-ups get id 0, so only
// plain items report the command id kept in their action data.
std::vector<ShownEntry> Entries(const QList<QAction*>& actions)
{
    std::vector<ShownEntry> entries;
    for (QAction* action : actions) {
        if (action->isSeparator())
            entries.push_back({"-", 0});
        else if (action->menu())
            entries.push_back({"[" + action->text() + "]", 0});
        else
            entries.push_back({action->text(), action->data().toInt()});
    }
    return entries;
}

// Searches the bar's plain items first, then the items of each pop-up one level down. Returns null
// when nothing carries the id. Separators are skipped, so their empty data can never match an id
// of 0.
QAction* FindAction(QMenuBar& bar, int id)
{
    for (QAction* top : bar.actions()) {
        if (!top->menu() && !top->isSeparator() && top->data().toInt() == id)
            return top;
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (!item->isSeparator() && item->data().toInt() == id)
                return item;
        }
    }
    return nullptr;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Prepared once in initTestCase. It supplies the settings file path, and the folder that child
    // processes get as XDG_CONFIG_HOME.
    test::WindowTestSettings m_settings;


    QString SettingsFile() const { return m_settings.SettingsFile(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
    }

    // Every test starts with no settings file and with the picture option globals cleared. This
    // lets pictureOptionReadAtSetup see only the file its own row writes.
    void init()
    {
        QFile::remove(SettingsFile());
        picword.clear();
        piccode = {};
        jobdone = false;
    }

    void titleClassAndGeometry()
    {
        auto window = test::ShowMainWindow();
        QMainWindow* frame = window->FrameWidget();
        QCOMPARE(frame->windowTitle(), QString("PelRin"));
        QCOMPARE(window->GetClassName(), std::string("Pelrin"));
        QCOMPARE(frame->objectName(), QString("Pelrin"));
        // No frame offscreen: the outer geometry is the one the window asks for.
        QCOMPARE(frame->frameGeometry(), QRect(150, 200, 200, 270));
        QWidget* client = window->ClientWidget();
        QVERIFY(client->width() >= 192);
        QVERIFY(client->height() >= 219);
        // ID_Butt[1] is 91, the Exit button, the lowest control.
        QVERIFY(client->rect().contains(window->ChildWidget(ID_Butt[1])->geometry()));
        // The client area starts below the menu bar.
        QCOMPARE(client->mapTo(frame, QPoint(0, 0)).y(), window->MenuBar()->geometry().bottom() + 1);
        QVERIFY(!frame->windowIcon().isNull());
    }

    void clientAreaIsLightGrey()
    {
        auto window = test::ShowMainWindow();
        const QImage image = window->ClientWidget()->grab().toImage();
        // Each sample point lies outside every control rectangle listed in controls_data, so only
        // the client background is sampled: (185, 130) is right of x 175, and (5, 210) is left of
        // x 10.
        for (QPoint point : {QPoint(2, 2), QPoint(100, 60), QPoint(185, 130), QPoint(5, 210)})
            QCOMPARE(QColor(image.pixel(point)), QColor(192, 192, 192));
    }

    // Ids 80 and 81 are the two status labels, and 90 and 91 are the Start and Exit buttons. Only
    // Start is the default button, and the labels start empty.
    void controls_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("isButton");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("status line 1") << 80 << "" << QRect(10, 135, 150, 30) << false << false;
        QTest::newRow("status line 2") << 81 << "" << QRect(10, 170, 108, 30) << false << false;
        QTest::newRow("Start") << 90 << "Start" << QRect(120, 165, 55, 20) << true << true;
        QTest::newRow("Exit") << 91 << "Exit" << QRect(120, 195, 55, 20) << true << false;
    }

    void controls()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QFETCH(bool, isButton);
        QFETCH(bool, isDefault);
        auto window = test::ShowMainWindow();
        QWidget* widget = window->ChildWidget(id);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->parentWidget(), window->ClientWidget());
        QCOMPARE(widget->geometry(), rect);
        if (isButton) {
            auto* button = qobject_cast<QPushButton*>(widget);
            QVERIFY(button);
            QCOMPARE(button->text(), text);
            QCOMPARE(button->isDefault(), isDefault);
            // Both buttons must take Tab focus, because tabMovesFocusAndSpacePresses cycles
            // between exactly these two.
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        } else {
            auto* label = qobject_cast<QLabel*>(widget);
            QVERIFY(label);
            QCOMPARE(label->text(), text);
            QVERIFY(label->wordWrap());
            QCOMPARE(label->frameShape(), QFrame::NoFrame);
            // Labels never take focus, so Tab moves only between the buttons.
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
        // Resizing the window moves nothing.
        window->FrameWidget()->resize(420, 400);
        QCOMPARE(widget->geometry(), rect);
    }

    void menuBar()
    {
        auto window = test::ShowMainWindow();
        QMenuBar* bar = window->MenuBar();
        QVERIFY(bar);
        const std::vector<ShownEntry> top = Entries(bar->actions());
        // The bar holds three pop-ups and, between Options and Help, one plain item with empty
        // text and command id 18873.
        const std::vector<ShownEntry> expectedTop = {
            {"[&File]", 0}, {"[&Options]", 0}, {"", 18873}, {"[&Help]", 0}};
        QCOMPARE(top.size(), expectedTop.size());
        for (std::size_t i = 0; i < top.size(); ++i) {
            QCOMPARE(top[i].text, expectedTop[i].text);
            QCOMPARE(top[i].id, expectedTop[i].id);
        }

        // Indexed in step with the bar's actions. An empty inner list marks the plain item at
        // index 2, which must have no menu at all.
        const std::vector<std::vector<ShownEntry>> expectedMenus = {
            {{"-", 0}, {"&Start", 11842}, {"Pre&view Job", 11855}, {"&Undo Last Job", 11847},
             {"Show &Results", 11860}, {"-", 0}, {"&Exit", 11849}},
            {{"&Picture Options", 11846}, {"&Rename Options", 11856}},
            {},
            {{"&General Help", 11843}, {"&Selecting Directory", 11844}, {"Some &Notes", 11845},
             {"-", 0}, {"&About", 101}},
        };
        for (std::size_t m = 0; m < expectedMenus.size(); ++m) {
            QMenu* menu = bar->actions().at(static_cast<int>(m))->menu();
            if (expectedMenus[m].empty()) {
                QVERIFY(!menu);
                continue;
            }
            QVERIFY(menu);
            QVERIFY(!menu->separatorsCollapsible());  // File begins with a separator, shown
            const std::vector<ShownEntry> items = Entries(menu->actions());
            QCOMPARE(items.size(), expectedMenus[m].size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                QCOMPARE(items[i].text, expectedMenus[m][i].text);
                QCOMPARE(items[i].id, expectedMenus[m][i].id);
            }
        }
    }

    // Within the menu bar and within each menu no two entries share a mnemonic, so that Alt and
    // a letter always choose one entry.
    void menuMnemonicsAreUnique()
    {
        auto window = test::ShowMainWindow();
        // The list starts with the bar's own actions, and each pop-up's list is appended after it.
        // Each level is checked on its own, so a letter may repeat across different menus.
        QList<QList<QAction*>> menus{window->MenuBar()->actions()};
        for (QAction* top : window->MenuBar()->actions()) {
            if (top->menu())
                menus << top->menu()->actions();
        }
        QStringList shared;
        for (const QList<QAction*>& actions : menus) {
            // Reset for each list, so clashes count only within one menu or within the bar.
            QMap<QChar, QString> taken;
            for (const QAction* action : actions) {
                const QString text = action->text();
                const QChar letter = Mnemonic(text);
                if (letter.isNull())
                    continue;
                // Both texts of a clash are recorded. The newer text then becomes the holder of
                // the letter, so a third clash is reported against the second.
                if (taken.contains(letter))
                    shared << taken[letter] + " / " + text;
                taken[letter] = text;
            }
        }
        // A single failure message lists every clash, joined by "; ".
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));
    }

    // Each command that opens a box or dialog: sent through the command table, and chosen from
    // the menu, it opens exactly that one window modally.
    void commandOpensItsWindow_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("General Help") << 11843 << "General Help";
        QTest::newRow("Selecting Directory") << 11844 << "Directory Selection";
        QTest::newRow("Some Notes") << 11845 << "Some notes";
        QTest::newRow("About") << 101 << "About PelRin";
        QTest::newRow("Picture Options") << 11846 << "Picture options";
        QTest::newRow("Rename Options") << 11856 << "Rename options";
        // All three job commands open the same first dialog, whose title ends with a space.
        QTest::newRow("File Start") << 11842 << "Address of Parent Directory ";
        QTest::newRow("File Preview Job") << 11855 << "Address of Parent Directory ";
        QTest::newRow("Start button") << 90 << "Address of Parent Directory ";
    }

    void commandOpensItsWindow()
    {
        QFETCH(int, id);
        QFETCH(QString, title);
        auto window = test::ShowMainWindow();
        {
            // This script is scoped, so it ends before the second script watches for windows.
            // Escape closes the dialog, which lets Dispatch return.
            test::ModalScript script;
            script.Then(test::Key(Qt::Key_Escape));
            QVERIFY(window->Dispatch(id));
            QCOMPARE(script.Started(), 1);
            QCOMPARE(script.Unexpected(), 0);
            QCOMPARE(QString::fromStdString(script.Titles().at(0)), title);
        }
        test::ModalScript script;
        script.Then(test::Key(Qt::Key_Escape));
        // The Start button is not in any menu, so it is clicked directly. Every other id goes
        // through its menu action.
        if (id == ID_Butt[0]) {
            window->Butt[0]->Button()->click();
        } else {
            QAction* action = FindAction(*window->MenuBar(), id);
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(script.Started(), 1);
        QCOMPARE(QString::fromStdString(script.Titles().at(0)), title);
        // None of these commands may leave a quit request behind.
        QVERIFY(!QuitRequestPending());
    }

    void exitCommandsAreBoundToCmMyExit()
    {
        // Their effect (the end of the program) is seen in a child process below.
        TWndw window(nullptr, "PelRin");
        for (int id : {11849, 91})
            QVERIFY2(window.Find(id), qPrintable(QString::number(id)));
    }

    void emptyMenuItemDoesNothing()
    {
        auto window = test::ShowMainWindow();
        test::ModalScript script;
        // 18873 appears in the menu, but it has no entry in the command table, so Dispatch reports
        // it as unhandled.
        QVERIFY(!window->Find(18873));
        QVERIFY(!window->Dispatch(18873));
        QAction* empty = FindAction(*window->MenuBar(), 18873);
        QVERIFY(empty);
        QVERIFY(empty->menu() == nullptr);
        empty->trigger();
        // Triggering the empty item opens no window and asks nothing of the program.
        QCOMPARE(script.Started(), 0);
        QVERIFY(!QuitRequestPending());
        QVERIFY(window->FrameWidget()->isVisible());
    }

    void tabMovesFocusAndSpacePresses()
    {
        auto window = test::ShowMainWindow();
        QMainWindow* frame = window->FrameWidget();
        // The window is activated and awaited first, because the focus widget is only meaningful
        // once the window is active.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QAbstractButton* start = window->Butt[0]->Button();
        QAbstractButton* exit = window->Butt[1]->Button();
        // Start holds focus first. Tab and Shift+Backtab then wrap around between the two buttons.
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), exit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), exit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), start);

        // Space presses the focused button: "Start" runs the job, whose first dialog is answered.
        test::ModalScript script;
        script.Then(test::Key(Qt::Key_Escape));
        QSignalSpy clicks(start, &QAbstractButton::clicked);
        // Space on the focused Start button emits clicked exactly once. That starts the job, and
        // the script closes the job's first dialog.
        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(script.Started(), 1);
    }

    void statusLinesAreTheJobsStatusLines()
    {
        {
            // Creating the window hands its two status lines to the job through job.SBox, so text
            // set through the job reads back from the window's labels.
            TWndw window(nullptr, "PelRin");
            QVERIFY(job.SBox[0] && job.SBox[1]);
            job.SBox[0]->SetText("Files examined: 12");
            job.SBox[1]->SetText("Files renamed: 3");
            QCOMPARE(window.StatusText[0]->GetText(), std::string("Files examined: 12"));
            QCOMPARE(window.StatusText[1]->GetText(), std::string("Files renamed: 3"));
            QCOMPARE(qobject_cast<QLabel*>(window.ChildWidget(81))->text(), QString("Files renamed: 3"));
        }
        // The window is gone: the job must not write into its status lines any more.
        QVERIFY(!job.SBox[0]);
        QVERIFY(!job.SBox[1]);
    }

    // A count of seven digits must stay readable on the second line of status line 1, inside the
    // line's 150 x 30 pixels, and the count of status line 2 on its first.
    void largeCountsFitTheStatusLines()
    {
        TWndw window(nullptr, "PelRin");
        // These are the widest texts expected, each with a seven-digit count.
        const std::pair<int, QString> texts[] = {
            {80, QStringLiteral("Files found\nincluding rechecks = 9999999")},
            {81, QStringLiteral("Files renamed = 9999999")},
        };
        for (const auto& [id, text] : texts) {
            auto* label = qobject_cast<QLabel*>(window.ChildWidget(id));
            QVERIFY(label);
            const QFontMetrics metrics(label->font());
            // The height is given as 1000 so the text can wrap freely within 150 pixels. The
            // height it really needs is then checked against the label's 30.
            const QRect needed = metrics.boundingRect(QRect(0, 0, 150, 1000),
                                                      Qt::AlignLeft | Qt::TextWordWrap, text);
            QVERIFY2(needed.height() <= 30 && needed.width() <= 150,
                     qPrintable(QStringLiteral("%1 needs %2 x %3 pixels")
                                    .arg(text).arg(needed.width()).arg(needed.height())));
        }
    }

    void pictureOptionReadAtSetup_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QList<bool>>("flags");
        // A null QByteArray means no file is written, and init has already removed any earlier
        // file.
        QTest::newRow("no file") << QByteArray() << "" << QList<bool>{false, false, false, false};
        QTest::newRow("girls") << QByteArray("[PelRin]\nPicCode=0100\n") << "0100"
                               << QList<bool>{false, true, false, false};
        // The section and the key are matched regardless of case, and the "[other]" value is
        // ignored. The value is cut to 8 characters ("1100xyz9abc" becomes "1100xyz9"). Only the
        // first four characters set flags, each true only for '1'.
        QTest::newRow("hand-edited, long, two options")
            << QByteArray("[other]\nPicCode=0001\n[pelrin]\npiccode=1100xyz9abc\n") << "1100xyz9"
            << QList<bool>{true, true, false, false};
        // Positions past the end of a short value leave their flags false.
        QTest::newRow("one character") << QByteArray("[PelRin]\nPicCode=1\n") << "1"
                                       << QList<bool>{true, false, false, false};
        QTest::newRow("other section only") << QByteArray("[Other]\nPicCode=0010\n") << ""
                                            << QList<bool>{false, false, false, false};
    }

    void pictureOptionReadAtSetup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, word);
        QFETCH(QList<bool>, flags);
        if (!file.isNull()) {
            QFile settings(SettingsFile());
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(file);
        }
        TWndw window(nullptr, "PelRin");
        // Create is where the picture option is read, so picword and piccode are compared only
        // after it.
        window.Create();
        QCOMPARE(QString::fromStdString(picword), word);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(piccode[static_cast<std::size_t>(i)], flags.at(i));
    }

    void picturesLoadedAtSetup()
    {
        TWndw window(nullptr, "PelRin");
        window.Create();
        // All kPictureCount pictures must be loaded, with these exact pixel sizes, in this order.
        QVERIFY(window.DC);
        const QSize sizes[kPictureCount] = {{75, 59},   {108, 162}, {72, 108}, {72, 134},
                                            {86, 130},  {108, 81},  {108, 111}, {108, 107},
                                            {144, 88},  {144, 136}, {108, 157}};
        for (int i = 0; i < kPictureCount; ++i) {
            QVERIFY(window.bitmap[i]);
            QCOMPARE(QSize(window.bitmap[i]->Width(), window.bitmap[i]->Height()), sizes[i]);
        }
    }

    void leavingEndsTheProgramWithZero_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("Exit button") << "button";
        QTest::newRow("File, Exit") << "menu";
        QTest::newRow("Tab, Space") << "keys";
        QTest::newRow("close box") << "caption";
        QTest::newRow("empty item, then Exit") << "empty";
    }

    void leavingEndsTheProgramWithZero()
    {
        QFETCH(QString, mode);
        // Leaving the program ends the process, so it runs as a child. XDG_CONFIG_HOME keeps its
        // settings in the test folder, and offscreen needs no display.
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_settings.Folder());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.start(PELRIN_EXIT_PROBE, {mode});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The probe prints which way it left, so a zero exit code cannot come from some other
        // path.
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(), "left by " + mode);
        QCOMPARE(program.exitCode(), 0);
    }

    // "pelrin DIR", as the desktop's "Open With" runs it: the program starts with the directory
    // dialog open and DIR in its entry; a relative DIR is made absolute.
    void folderArgumentOpensTheDirectoryDialog_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        const QString folder = m_settings.Folder();
        QTest::newRow("absolute") << folder << folder;
        QTest::newRow("relative") << "." << folder;
    }

    void folderArgumentOpensTheDirectoryDialog()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_settings.Folder());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        // The working directory is the settings folder, so the relative "." must come out as that
        // folder.
        program.setWorkingDirectory(m_settings.Folder());
        program.start(PELRIN_EXIT_PROBE, {"folder", given});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        // The probe prints the open dialog's title and its entry text, separated by '|'.
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
                 "Address of Parent Directory |" + shown);
    }

    void folderArgument()
    {
        char program[] = "pelrin";
        char absolute[] = "/srv/music/";
        char option[] = "--help";
        char* one[] = {program, absolute, nullptr};
        // A single folder argument is returned without its trailing slash. No argument, an option,
        // or two folders all give an empty string.
        QCOMPARE(FolderArgument(2, one), std::string("/srv/music"));
        char* none[] = {program, nullptr};
        QCOMPARE(FolderArgument(1, none), std::string());
        char* opt[] = {program, option, nullptr};
        QCOMPARE(FolderArgument(2, opt), std::string());
        char* two[] = {program, absolute, absolute, nullptr};
        QCOMPARE(FolderArgument(3, two), std::string());
    }

    // --help and --version print to standard output and end with 0, an unknown option prints the
    // usage to standard error and ends with 2; Qt's own options and a folder open the window.
    void ownOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");  // -1: the window opens
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: pelrin" << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "[DIR]" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "pelrin 3." << "";
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << 2 << ""
                                 << "Unknown option 'frobnicate'";
        QTest::newRow("usage after the error") << QStringList{"-x"} << 2 << "" << "Usage: pelrin";
        QTest::newRow("folder") << QStringList{"/srv/music"} << -1 << "" << "";
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "/m"}
                                      << -1 << "" << "";
    }

    void ownOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // bytes owns the storage that argv points into, so it must outlive the call. argv ends
        // with a null pointer, which argc does not count.
        std::vector<QByteArray> bytes{"pelrin"};
        for (const QString& argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        std::ostringstream printed, errors;
        const std::optional<int> ended =
            HandleOwnOptions(static_cast<int>(bytes.size()), argv.data(), printed, errors);
        QCOMPARE(ended.value_or(-1), status);
        const QString printedText = QString::fromStdString(printed.str());
        const QString errorText = QString::fromStdString(errors.str());
        // An empty expectation means nothing at all may be written to that stream.
        QVERIFY2(out.isEmpty() ? printedText.isEmpty() : printedText.contains(out),
                 qPrintable(printedText));
        QVERIFY2(err.isEmpty() ? errorText.isEmpty() : errorText.contains(err), qPrintable(errorText));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
