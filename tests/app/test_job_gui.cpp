// Whole renaming jobs through the real main window and the real dialogs, each dialog answered
// inside its own modal loop: the Start command, the directory dialog, the walk with both kinds of
// question, the results file, the status lines, the final tree; a second job in the same run;
// Cancel; a results file that cannot be made; a working directory that cannot be read; what the
// window shows after each dialog and while the picture is up; the picture pause; a Start during the
// walk, refused; Undo Last Job after a job.

#include "app/jobnote.h"
#include "app/tapp.h"
#include "app/twndw.h"
#include "app/jobdriver.h"
#include "engine/job/jobstate.h"
#include "engine/journal/journal.h"
#include "engine/journal/journalformat.h"
#include "engine/journal/journalreader.h"
#include "engine/journaltext.h"
#include "engine/journal/volume.h"
#include "platform/os/handles.h"
#include "engine/results/resultsfile.h"
#include "app/pictureoption.h"
#include "app/picturepanel.h"
#include "engine/testdir.h"
#include "platform/shownimage.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "support/windowsupport.h"
#include "platform/window/text.h"
#include "res/resources.h"
#include "settings/profile.h"
#include "support/testhome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace pelrin;
using namespace pelrin::test;
using pelrin::testing::TestDir;

namespace {

// Receives the addresses that the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

// Stands for a closed dialog's image left on the main window (pelrin::test::Soil).
const QColor kSoil(255, 0, 255);

// The pauses the jobs of this test program asked for while their pictures were up; the hook
// installed by main records them instead of sleeping.
std::vector<std::chrono::milliseconds> g_pauses;
std::function<void()> g_duringPause;  // runs in each pause when set

std::string WorkingDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

} // namespace

class TestRenamingJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobWithQuestions();
    void skipAllRemainingQuestions();
    void secondJobCountsFromZero();
    void cancelTouchesNothing();
    void resultsFileCannotBeCreated();
    void resultsFileCannotBeWritten();
    void resultsFileInUseByAnotherJob();
    void workingDirectoryCannotBeRead();
    void windowShowsItselfAgainAfterEachDialog();
    void picturePause_data();
    void picturePause();
    void startDuringTheWalkIsRefused();
    void undoLastJob();
    void undoOfAJobStillRunning();
    void undoNamesANewestJournalItsJobDidNotClose();
    void undoOnADriveWithoutIdentity();
    void jobEndsVisibly();
    void jobEndNoteSaysWhatToChooseDifferently();
    void engineStepsNeedAJob();
    void journalCannotBeCreated();
    void emptyFolderShowsZeroCounts();

private:
    void StartFromMenu() { m_window->Dispatch(CM_START); }
    std::string Results() const { return TestDir::ReadFile(m_cwd->path() + "/results.txt"); }

    std::unique_ptr<TestDir> m_cwd;
    std::unique_ptr<TestDir> m_tree;
    std::unique_ptr<TWndw> m_window;
    std::string m_oldCwd;
};

void TestRenamingJob::initTestCase()
{
    RegisterResources();
    m_oldCwd = WorkingDirectory();
}

void TestRenamingJob::init()
{
    g_pauses.clear();
    g_duringPause = nullptr;
    FreshHome();
    m_cwd = std::make_unique<TestDir>();
    m_tree = std::make_unique<TestDir>();
    QCOMPARE(::chdir(m_cwd->path().c_str()), 0);
    job = JobState{};
    m_window = std::make_unique<TWndw>(nullptr, "PelRin");
    m_window->Show(SW_SHOW);
}

void TestRenamingJob::cleanup()
{
    m_window.reset();
    QCOMPARE(::chdir(m_oldCwd.c_str()), 0);
    m_tree.reset();
    m_cwd.reset();
}

// One job over a small music tree with mp3 files selected: plain renames, a file that keeps its
// name, question 1 answered with a name, skipped and escaped, question 2 answered first with a
// taken name (refused) and then with a free one; other types and the directories stay as they are.
void TestRenamingJob::jobWithQuestions()
{
    // One folder at a time, so that the counts at a question are those of the files before it;
    // with a worker per processor the other folder's worker counts on meanwhile.
    struct OneFolderWorker {
        OneFolderWorker() { qputenv("PELRIN_FOLDER_WORKERS", "1"); }
        ~OneFolderWorker() { qunsetenv("PELRIN_FOLDER_WORKERS"); }
    } oneFolderWorker;
    const std::string m = m_tree->path();
    m_tree->createAll({"Song.mp3", "02 Song.mp3", "123.mp3", "07 Intro.MP3", "01 cover.jpg",
                       "01 Live/9 Lives.mp3", "01 Live/456.mp3", "01 Live/0042.mp3",
                       "01 Live/05 Track.m4a", "01 Live/Deep/"});

    JobDriver driver;
    driver.window = m_window.get();
    driver.directory = ChooseTypes(m, {109});
    driver.answers[m + "/02 Song.mp3"] =
        Sequence({Click(102), Type(104, "Song"), Click(IDOK), Type(104, " (2)"), Click(IDOK)});
    driver.answers[m + "/123.mp3"] = Click(IDOK);  // "Skip Renaming" is checked at opening
    driver.answers[m + "/01 Live/456.mp3"] = Key(Qt::Key_Escape);
    driver.answers[m + "/01 Live/0042.mp3"] = ProvideName("Finale");
    QVERIFY(m_window->Butt[0]->IsWindowVisible());

    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    // The tree: every rename happened in its own directory, and nothing else changed.
    std::vector<std::string> expectedTree{
        "01 Live/", "01 Live/05 Track.m4a", "01 Live/Deep/", "01 Live/Finale.mp3",
        "01 Live/Lives.mp3", "01 Live/456.mp3", "01 cover.jpg", "123.mp3", "Intro.MP3",
        "Song (2).mp3", "Song.mp3"};
    std::sort(expectedTree.begin(), expectedTree.end());
    QCOMPARE(m_tree->list(), expectedTree);

    int rechecks = 0;
    const std::string wrong = CheckResults(
        Results(),
        {IsStill(m + "/Song.mp3"), IsNow(m + "/02 Song.mp3", m + "/Song (2).mp3"),
         IsNow(m + "/07 Intro.MP3", m + "/Intro.MP3"),
         IsNow(m + "/01 Live/9 Lives.mp3", m + "/01 Live/Lives.mp3"),
         IsNow(m + "/01 Live/0042.mp3", m + "/01 Live/Finale.mp3")},
        &rechecks);
    QVERIFY2(wrong.empty(), wrong.c_str());

    // The questions, in the order the walk met their files.
    std::map<std::string, JobDriver::Question> asked;
    for (const JobDriver::Question& q : driver.questions)
        asked[q.file] = q;
    QCOMPARE(driver.questions.size(), std::size_t{4});
    QCOMPARE(asked.size(), std::size_t{4});
    const std::string provide = "Please provide a name (without extension) for file ";
    QCOMPARE(asked[m + "/02 Song.mp3"].question,
             "Trying to rename '" + m + "/02 Song.mp3'\nbut    Song.mp3 already exists");
    QCOMPARE(asked[m + "/02 Song.mp3"].prompt, provide + "   Song");
    QCOMPARE(asked[m + "/123.mp3"].question,
             m + "/123.mp3\n\nHas has no name after deletion of numerals\nWhat do you wish to do ?");
    QCOMPARE(asked[m + "/123.mp3"].prompt, provide + "123");
    QVERIFY(asked.count(m + "/01 Live/456.mp3"));
    QVERIFY(asked.count(m + "/01 Live/0042.mp3"));

    // The refused name: one message over the question, no icon.
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("Name Duplication"));
    QCOMPARE(driver.boxes[0].text, std::string("Song already exists in this diretory"));
    QVERIFY(!driver.boxes[0].exclamation);

    // The counts: 7 mp3 files, each examination counted (a renamed file that the walk meets again
    // included), 4 renames. The counts are shown while the walk runs: when the last question comes
    // up, the three files of the earlier questions have been counted, but not yet this one.
    const int examined = 7 + rechecks;
    QCOMPARE(m_window->StatusText[0]->GetText(),
             "Files found\nincluding rechecks = " + std::to_string(examined));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 4"));
    const std::string label = "Files found\nincluding rechecks = ";
    const std::string& last = driver.questions.back().status1;
    QVERIFY2(last.rfind(label, 0) == 0, last.c_str());
    const int shownAtLast = std::stoi(last.substr(label.size()));
    QVERIFY(shownAtLast >= 3 && shownAtLast < examined);

    // The "Start" button is gone for good; the choice of types is remembered.
    QVERIFY(!m_window->Butt[0]->IsWindowVisible());
    std::string stored;
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "", stored, 100, kSettingsFileName);
    QCOMPARE(stored, std::string("0100"));
}

// "Skip all remaining questions", ticked with "Skip Renaming": the rest of the job asks nothing,
// skips those files without a line, and the end of the job says how many were skipped that way.
// The box is enabled only while "Skip Renaming" is chosen.
void TestRenamingJob::skipAllRemainingQuestions()
{
    const std::string m = m_tree->path();
    m_tree->createAll({"01.mp3", "02.mp3", "03.mp3", "04 Song.mp3", "Song.mp3", "05 Free.mp3"});
    bool enabledAtOpening = false;
    bool enabledWhileNaming = true;
    JobDriver driver;
    driver.window = m_window.get();
    driver.directory = ChooseTypes(m, {109});
    int asked = 0;
    driver.anyOtherAnswer = [&](QWidget& modal) {
        if (++asked == 1) {
            // The first question is left while naming: no answer, and the box stays unticked.
            ClickControl(modal, 102);
            enabledWhileNaming = Control(modal, 107)->isEnabled();
            PressKey(modal, Qt::Key_Escape);
            return;
        }
        enabledAtOpening = Control(modal, 107)->isEnabled();
        ClickControl(modal, 107);
        ClickControl(modal, IDOK);
    };

    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QVERIFY(enabledAtOpening);
    QVERIFY(!enabledWhileNaming);
    QCOMPARE(driver.questions.size(), std::size_t{2});
    std::vector<std::string> expectedTree{"01.mp3", "02.mp3", "03.mp3", "04 Song.mp3", "Free.mp3",
                                          "Song.mp3"};
    QCOMPARE(m_tree->list(), expectedTree);
    // The end of the job says so in its note, without one more box to click through.
    QVERIFY(driver.boxes.empty());
    QVERIFY(m_window->EndNote());
    QCOMPARE(qobject_cast<QLabel*>(Control(*m_window->EndNote(), ID_NoteText))->text(),
             QString("Done: 1 renamed, 0 not renamed, 4 skipped (2 without a question); see "
                     "results.txt"));
    int rechecks = 0;
    const std::string wrong = CheckResults(
        Results(), {IsStill(m + "/Song.mp3"), IsNow(m + "/05 Free.mp3", m + "/Free.mp3")}, &rechecks);
    QVERIFY2(wrong.empty(), wrong.c_str());
}

// The counts of a job are its own, and the results file is rewritten. With the button gone the
// next job starts from the File menu.
void TestRenamingJob::secondJobCountsFromZero()
{
    m_tree->createAll({"one/01 A.mp3", "one/02 B.mp3", "one/C.mp3", "two/D.m4a"});
    const std::string one = *m_tree / "one";
    const std::string two = *m_tree / "two";
    {
        JobDriver driver;
        driver.directory = ChooseTypes(one, {109});
        m_window->Dispatch(ID_Butt[0]);
        QVERIFY(driver.unexpected.empty());
    }
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 2"));
    QVERIFY(!m_window->Butt[0]->IsWindowVisible());

    JobDriver driver;
    driver.directory = ChooseTypes(two, {109, 106});  // mp3 stays ticked: this unticks it
    StartFromMenu();
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles, std::vector<std::string>{kDirectoryTitle});
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("Files found\nincluding rechecks = 1"));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 0"));
    QCOMPARE(Results(), IsStill(two + "/D.m4a") + "\n");
}

// Cancel ends the job before anything is touched: the old results file, the tree, the status
// lines, the button and the stored types stay as they were.
void TestRenamingJob::cancelTouchesNothing()
{
    m_cwd->create("results.txt", "older results\n");
    m_tree->createAll({"01 Song.mp3"});
    m_window->StatusText[0]->SetText("earlier 1");
    m_window->StatusText[1]->SetText("earlier 2");

    JobDriver driver;
    driver.directory = Sequence({Type(102, m_tree->path()), Click(109), Click(IDCANCEL)});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles, std::vector<std::string>{kDirectoryTitle});
    QCOMPARE(Results(), std::string("older results\n"));
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("earlier 1"));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("earlier 2"));
    QVERIFY(m_window->Butt[0]->IsWindowVisible());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(ConfigHome() + "/KESTREL.INI")));
}

// Without a results file the job tells the user and renames nothing.
void TestRenamingJob::resultsFileCannotBeCreated()
{
    m_cwd->create("results.txt/");  // a directory of that name: not even root can open it
    m_tree->createAll({"01 Song.mp3"});

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("ERROR"));
    QVERIFY(driver.boxes[0].exclamation);
    const std::string& text = driver.boxes[0].text;
    const std::string head = "The results file " + m_cwd->path() + "/results.txt cannot be created: ";
    QVERIFY2(text.rfind(head, 0) == 0, text.c_str());
    QVERIFY2(text.find("Is a directory") != std::string::npos, text.c_str());
    QVERIFY2(text.ends_with("\nNothing has been renamed."), text.c_str());
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string());
}

// A results file on a device that refuses every write (no room can be reserved ahead on a
// device) is refused before the first rename, which would otherwise lack its line: the box says
// so and nothing is renamed.
void TestRenamingJob::resultsFileCannotBeWritten()
{
    m_cwd->create("results.txt -> /dev/full");
    m_tree->createAll({"01 Song.mp3", "02 Tune.mp3"});

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("ERROR"));
    QVERIFY(driver.boxes[0].exclamation);
    const std::string& text = driver.boxes[0].text;
    QVERIFY2(text.rfind("The results file " + m_cwd->path() + "/results.txt cannot be created: No "
                        "space left on device", 0) == 0,
             text.c_str());
    QVERIFY2(text.ends_with("\nNothing has been renamed."), text.c_str());
    QCOMPARE(m_tree->list(), (std::vector<std::string>{"01 Song.mp3", "02 Tune.mp3"}));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string());
}

// Two jobs started from one folder would splice each other's lines: the second one renames
// nothing, says why, and leaves the first job's file as it is.
void TestRenamingJob::resultsFileInUseByAnotherJob()
{
    ResultsFile other;
    QVERIFY(other.Create(m_cwd->path(), nullptr));
    other.Pending() = "a line of the other job\n";
    QVERIFY(other.Commit());
    m_tree->createAll({"01 Song.mp3"});

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("ERROR"));
    QVERIFY(driver.boxes[0].exclamation);
    QCOMPARE(driver.boxes[0].text, "results.txt is in use by another job: " + m_cwd->path() +
                                       "/results.txt\nNothing has been renamed.");
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QCOMPARE(Results(), std::string("a line of the other job\n"));
}

// The results file belongs in the working directory; when that cannot be read, the job says so
// before it asks anything.
void TestRenamingJob::workingDirectoryCannotBeRead()
{
    m_cwd->create("gone/");
    QCOMPARE(::chdir((*m_cwd / "gone").c_str()), 0);
    QCOMPARE(::rmdir((*m_cwd / "gone").c_str()), 0);

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QCOMPARE(driver.titles, std::vector<std::string>{"ERROR"});
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].text,
             std::string("The working directory cannot be read: No such file or directory\n"
                         "There is no place for the results file, so nothing is renamed."));
    QVERIFY(driver.boxes[0].exclamation);
    QVERIFY(m_window->Butt[0]->IsWindowVisible());
}

// The walk handles no events, so the main window is painted again as soon as a dialog over it has
// closed; otherwise the screen keeps the dialog's image (the window system's request to repaint
// waits in the queue) with the status lines cut into it. Here each dialog leaves its image behind
// as it closes (Soil); when the next question comes up, nothing of it may be left on the window,
// and the status lines must be drawn.
void TestRenamingJob::windowShowsItselfAgainAfterEachDialog()
{
    QWidget& frame = *m_window->GetWidget();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    if (ShownImage(frame).isNull())
        QSKIP("the platform keeps no image of the window (not offscreen)");
    m_tree->createAll({"123.mp3", "sub/456.mp3"});  // two questions
    const auto soilWindow = [&frame] { return Soil(frame, frame.rect(), kSoil); };
    std::vector<int> soilLeft;
    std::vector<int> textPixels;  // of status line 1
    const auto look = [&] {
        const QImage shown = ShownImage(frame);
        soilLeft.push_back(CountColour(shown, frame.rect(), kSoil));
        const QWidget* line = m_window->StatusText[0]->GetWidget();
        const QRect area(line->mapTo(&frame, QPoint(0, 0)), line->size());
        textPixels.push_back(area.width() * area.height() - CountColour(shown, area, QColor(192, 192, 192)));
    };

    JobDriver driver;
    driver.directory = [&](QWidget& modal) {
        TypeText(modal, 102, m_tree->path());
        ClickControl(modal, 109);
        ClickControl(modal, IDOK);
        QVERIFY(soilWindow());
    };
    driver.anyOtherAnswer = [&](QWidget& modal) {
        look();
        ClickControl(modal, IDOK);  // "Skip Renaming"
        QVERIFY(soilWindow());
    };
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.questions.size(), std::size_t{2});
    // At the first question after the directory dialog, at the second after the first question.
    QCOMPARE(soilLeft, (std::vector<int>{0, 0}));
    // Status line 1: nothing counted yet at the first question; at the second its count is drawn.
    QCOMPARE(textPixels.size(), std::size_t{2});
    QCOMPARE(m_window->StatusText[0]->GetText().rfind("Files found", 0), std::size_t{0});
    QVERIFY(textPixels[1] > 0);
}

// The picture stays up 3 seconds after every job, except with "Don't Show Pictures"; the pause
// comes while the picture is shown, and the picture goes afterwards.
void TestRenamingJob::picturePause_data()
{
    QTest::addColumn<QString>("option");  // picture option word
    QTest::addColumn<bool>("pauses");
    QTest::newRow("cats") << "1000" << true;
    QTest::newRow("both kinds") << "0010" << true;
    QTest::newRow("no option chosen") << "" << true;
    QTest::newRow("Don't Show Pictures") << "0001" << false;
}

void TestRenamingJob::picturePause()
{
    QFETCH(QString, option);
    QFETCH(bool, pauses);
    picword = option.toStdString();
    for (std::size_t i = 0; i < piccode.size(); ++i)
        piccode[i] = i < picword.size() && picword[i] == '1';
    m_tree->createAll({"01 Song.mp3"});
    bool pictureUp = false;
    g_duringPause = [&pictureUp] { pictureUp = jobdone; };

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(m_tree->list(), std::vector<std::string>{"Song.mp3"});
    if (pauses) {
        QCOMPARE(g_pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
        QVERIFY(pictureUp);
    } else {
        QVERIFY(g_pauses.empty());
    }
    QVERIFY(!jobdone);
}

// A Start chosen while the walk runs reaches the window (the walk lets events through) and is
// refused: no second directory dialog opens, then or later. The window repaints during the walk,
// so the directory dialog's image is gone by the time the picture is up.
void TestRenamingJob::startDuringTheWalkIsRefused()
{
    QWidget& frame = *m_window->GetWidget();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    if (ShownImage(frame).isNull())
        QSKIP("the platform keeps no image of the window (not offscreen)");
    picword = "1000";
    piccode = {true, false, false, false};
    m_tree->createAll({"01 Song.mp3"});

    JobDriver driver;
    driver.directory = [&](QWidget& modal) {
        TypeText(modal, 102, m_tree->path());
        ClickControl(modal, 109);
        ClickControl(modal, IDOK);
        // The second Start, chosen while the first job works; it waits in the queue.
        QMetaObject::invokeMethod(
            &frame, [this] { m_window->Dispatch(CM_START); }, Qt::QueuedConnection);
        // The dialog's image stays where it stood until the window repaints that part.
        Soil(frame, frame.rect(), kSoil);
        QMetaObject::invokeMethod(&frame, [&frame] { frame.update(); }, Qt::QueuedConnection);
    };
    int soilInPause = -1;
    g_duringPause = [&] { soilInPause = CountColour(ShownImage(frame), frame.rect(), kSoil); };
    m_window->Dispatch(ID_Butt[0]);
    QCoreApplication::processEvents();

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles, (std::vector<std::string>{kDirectoryTitle}));
    QCOMPARE(g_pauses.size(), std::size_t{1});
    QCOMPARE(soilInPause, 0);
    QCOMPARE(m_tree->list(), std::vector<std::string>{"Song.mp3"});
}

// Undo Last Job asks about the newest job (No leaves everything as it is and the job on offer),
// then takes it back: the files still in place get their old names, the one deleted since gets its
// line, the note over the window, titled for the undo, gives the counts, and a second Undo offers
// the one file left.
void TestRenamingJob::undoLastJob()
{
    const std::string m = m_tree->path();
    {
        JobDriver driver;
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.boxes.size(), std::size_t{1});
        QCOMPARE(driver.boxes[0].caption, std::string("Undo Last Job"));
        QCOMPARE(driver.boxes[0].text, std::string("There is no job to undo."));
        QVERIFY(!driver.boxes[0].exclamation);
    }
    m_tree->createAll({"01 A.mp3", "02 B.mp3", "C.mp3", "sub/03 D.mp3", "04 E.m4a"});
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m, {109});
        m_window->Dispatch(ID_Butt[0]);
        QVERIFY(driver.unexpected.empty());
    }
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 3"));
    QVERIFY(m_window->EndNote());
    QCOMPARE(m_window->EndNote()->windowTitle(), QString("Job finished"));
    QCOMPARE(::unlink((*m_tree / "B.mp3").c_str()), 0);
    const std::vector<std::string> renamed = m_tree->list();

    const std::string question = "Give the 3 files renamed in " + m + " on ";
    const QRegularExpression when("^ on \\d{4}-\\d{2}-\\d{2} at \\d{2}:\\d{2}:\\d{2} their old "
                                  "names back\\?$");
    {
        JobDriver driver;
        driver.yesNo = IDNO;
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.boxes.size(), std::size_t{1});
        QCOMPARE(m_tree->list(), renamed);
    }

    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("Undo Last Job"));
    const std::string& asked = driver.boxes[0].text;
    QVERIFY2(asked.rfind(question, 0) == 0, asked.c_str());
    QVERIFY2(when.match(QString::fromStdString(asked.substr(question.size() - 4))).hasMatch(),
             asked.c_str());
    QVERIFY(!driver.boxes[0].exclamation);
    // The end is told in the note over the window, not in one more box.
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QVERIFY(m_window->EndNote());
    QVERIFY(m_window->EndNote()->isVisible());
    // The same note, titled for the undo now.
    QCOMPARE(m_window->EndNote()->windowTitle(), QString("Undo finished"));
    QCOMPARE(qobject_cast<QLabel*>(Control(*m_window->EndNote(), ID_NoteText))->text(),
             QString("Done: 2 renamed back, 1 not renamed back; see results.txt\n"
                     "The job stays offered as partly undone: free the names and undo again."));

    const std::vector<std::string> expectedTree{"01 A.mp3", "04 E.m4a", "C.mp3", "sub/",
                                                "sub/03 D.mp3"};
    QCOMPARE(m_tree->list(), expectedTree);
    std::vector<std::string> lines = Lines(Results());
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expectedLines{
        IsNow(m + "/A.mp3", m + "/01 A.mp3"),
        "'" + m + "/B.mp3' was not renamed back to '" + m + "/02 B.mp3': it is no longer there",
        IsNow(m + "/sub/D.mp3", m + "/sub/03 D.mp3")};
    QCOMPARE(lines, expectedLines);
    // The undo's own words: what it looked at and what it gave back.
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("Files examined = 3"));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed back = 2"));

    // The file that could not be renamed back keeps the job on offer, as partly undone.
    JobDriver again;
    again.yesNo = IDNO;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QCOMPARE(again.boxes.size(), std::size_t{1});
    const std::string left = "Give the 1 file left of the partly undone job in " + m + " on ";
    QVERIFY2(again.boxes[0].text.rfind(left, 0) == 0, again.boxes[0].text.c_str());
    QVERIFY2(again.boxes[0].text.ends_with(" its old name back?"), again.boxes[0].text.c_str());
    QCOMPARE(m_tree->list(), expectedTree);
}

// A journal still held by its job (its lock, here the test's) is not taken back: the window says
// the job is still running, asks nothing and renames nothing.
void TestRenamingJob::undoOfAJobStillRunning()
{
    const std::string m = m_tree->path();
    m_tree->createAll({"01 A.mp3"});
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m, {109});
        m_window->Dispatch(ID_Butt[0]);
        QVERIFY(driver.unexpected.empty());
    }
    Journal last;
    QVERIFY(LastUndoableJournal(JournalDirectory(), &last));
    FdHandle held(::open(last.path.c_str(), O_RDONLY | O_CLOEXEC));
    QCOMPARE(::flock(held.get(), LOCK_EX), 0);

    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("Undo Last Job"));
    QCOMPARE(driver.boxes[0].text, "The last job, in " + m +
                                       ", is still running.\nIt can be undone when it has ended.");
    QVERIFY(driver.boxes[0].exclamation);
    QCOMPARE(m_tree->list(), std::vector<std::string>{"A.mp3"});
}

// A newer journal whose records are NUL bytes (a page lost in a power cut): Undo Last Job names
// it and asks before it goes on to the job before it; No renames nothing back, Yes goes on to the
// older job's own question.
void TestRenamingJob::undoNamesANewestJournalItsJobDidNotClose()
{
    const std::string m = m_tree->path();
    m_tree->createAll({"01 A.mp3"});
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m, {109});
        m_window->Dispatch(ID_Butt[0]);
        QVERIFY(driver.unexpected.empty());
    }
    struct stat top {};
    QCOMPARE(::stat(m.c_str(), &top), 0);
    testing::JournalText newer(m, top.st_dev, top.st_ino);
    const std::string name = "29991231T000000.000000-1.journal";
    newer.WriteTo(JournalDirectory() + "/" + name, std::string(300, '\0'));
    const std::string named = "The newest job journal, " + name + ", of the job in " + m + " started on ";
    {
        JobDriver driver;
        driver.yesNo = IDNO;
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.boxes.size(), std::size_t{1});
        QCOMPARE(driver.boxes[0].caption, std::string("Undo Last Job"));
        QVERIFY2(driver.boxes[0].text.rfind(named, 0) == 0, driver.boxes[0].text.c_str());
        QVERIFY2(driver.boxes[0].text.ends_with("\nGo on to the job before it?"), driver.boxes[0].text.c_str());
        QVERIFY(driver.boxes[0].exclamation);
        QCOMPARE(m_tree->list(), std::vector<std::string>{"A.mp3"});
    }
    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{2});
    QVERIFY2(driver.boxes[0].text.rfind(named, 0) == 0, driver.boxes[0].text.c_str());
    QVERIFY2(driver.boxes[1].text.rfind("Give the 1 file renamed in " + m + " on ", 0) == 0,
             driver.boxes[1].text.c_str());
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 A.mp3"});
}

// A job on a drive that nothing tells from another (its journal's volume unknown, here this
// test's drive by its type and source): Undo Last Job first asks whether the drive is the job's,
// in a box whose default is No; No renames nothing. Yes with the file already under its old name
// renames nothing, asks whether to mark the job all the same (default No), and on No says so in the
// note and keeps the job offered; with the file renamed, Yes takes it back.
void TestRenamingJob::undoOnADriveWithoutIdentity()
{
    m_tree->create("01 A.mp3");
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(m_tree->path().c_str(), nullptr), &std::free);
    QVERIFY(real);
    const std::string m = real.get();
    struct stat st {};
    QCOMPARE(::stat(m.c_str(), &st), 0);
    const std::vector<MountEntry> mounts = ReadMountInfo();
    const MountEntry* mount = MountHolding(mounts, st.st_dev, m);
    QVERIFY(mount);
    VolumePlace place;
    QVERIFY(PlaceOf(mounts, st.st_dev, m, SystemDevices(), &place));
    const JournalVolume volume{"unknown:" + mount->fsType + ":" + mount->source, place.under};
    QCOMPARE(::stat((m + "/01 A.mp3").c_str(), &st), 0);
    JournalLine record;
    record.kind = JournalLine::Kind::kRename;
    record.device = 1;
    record.inode = 99;
    record.oldPath = m + "/01 A.mp3";
    record.newPath = m + "/A.mp3";
    record.hasStamp = true;
    record.stamp = StampOf(st.st_size, st.st_mtim);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string journal = JournalDirectory() + "/20261212T000000.000000-1.journal";
    std::filesystem::create_directories(JournalDirectory());
    {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out << JournalHeader(m, 1, 1, now, &volume, 3) << FormatJournalLine(record) << "\n";
    }
    QCOMPARE(::chmod(journal.c_str(), 0600), 0);
    const std::string sameDrive = "The drive of " + m + " cannot be told from another with the same folders";

    QCOMPARE(::rename((m + "/01 A.mp3").c_str(), (m + "/A.mp3").c_str()), 0);
    {
        JobDriver driver;
        driver.yesNo = IDNO;
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.boxes.size(), std::size_t{1});
        QCOMPARE(driver.boxes[0].caption, std::string("Undo Last Job"));
        QVERIFY2(driver.boxes[0].text.rfind(sameDrive, 0) == 0, driver.boxes[0].text.c_str());
        QVERIFY(driver.boxes[0].exclamation);
        QVERIFY(driver.boxes[0].noByDefault);
        QCOMPARE(m_tree->list(), std::vector<std::string>{"A.mp3"});
    }
    QCOMPARE(::rename((m + "/A.mp3").c_str(), (m + "/01 A.mp3").c_str()), 0);
    {
        // Yes to the drive and to the undo, then No to marking a job that took nothing back.
        const std::string markQuestion = "Nothing was renamed back: the file of the job";
        JobDriver driver;
        driver.yesNoFor = [&](const std::string& text) {
            return text.rfind(markQuestion, 0) == 0 ? IDNO : IDYES;
        };
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.boxes.size(), std::size_t{3});
        QVERIFY2(driver.boxes[2].text.rfind(markQuestion, 0) == 0, driver.boxes[2].text.c_str());
        QVERIFY(driver.boxes[2].noByDefault);
        QVERIFY(m_window->EndNote());
        const QString note = qobject_cast<QLabel*>(Control(*m_window->EndNote(), ID_NoteText))->text();
        QVERIFY2(note.startsWith("Nothing was renamed back: the file of the job already has its old "
                                 "name in " + QString::fromStdString(m)),
                 qPrintable(note));
        QVERIFY(note.endsWith("The job is not marked undone and stays offered."));
        Journal last;
        QVERIFY(LastUndoableJournal(JournalDirectory(), &last));
        QCOMPARE(last.path, journal);
    }
    QCOMPARE(::rename((m + "/01 A.mp3").c_str(), (m + "/A.mp3").c_str()), 0);
    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{2});
    QVERIFY2(driver.boxes[1].text.rfind("Give the 1 file renamed in " + m, 0) == 0,
             driver.boxes[1].text.c_str());
    QVERIFY(!driver.boxes[1].noByDefault);
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 A.mp3"});
}

// The end of a job is told in a note over the window that asks for nothing: how many files were
// renamed, not renamed and skipped, and where results.txt is; the status lines keep the counts.
// "Show Results", from the note or the File menu, hands results.txt to the desktop.
void TestRenamingJob::jobEndsVisibly()
{
    const std::string m = m_tree->path();
    m_tree->createAll({"01 Song.mp3", "123.mp3", "02 Tune.mp3", "Tune.mp3/"});
    UrlCatcher desktop;
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m, {109});
        driver.anyOtherAnswer = Click(IDOK);  // "Skip Renaming"
        m_window->Dispatch(CM_START);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(driver.questions.size(), std::size_t{1});
    }
    JobEndNote* note = m_window->EndNote();
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QVERIFY(!note->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    auto text = [&](int id) { return qobject_cast<QLabel*>(Control(*note, id))->text(); };
    QCOMPARE(text(ID_NoteText), QString("Done: 1 renamed, 1 not renamed, 1 skipped; see results.txt"));
    const QString results = QString::fromStdString(m_cwd->path() + "/results.txt");
    QCOMPARE(text(ID_NoteResults), results);
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 1"));

    QVERIFY(ClickControl(*note, ID_NoteShowResults));
    QVERIFY(m_window->Dispatch(CM_SHOWRESULTS));
    QCOMPARE(desktop.urls, (QList<QUrl>{QUrl::fromLocalFile(results), QUrl::fromLocalFile(results)}));

    // Close hides the note; the next job's end brings it back with that job's counts.
    QVERIFY(ClickControl(*note, ID_NoteClose));
    QVERIFY(!note->isVisible());
    m_tree->create("03 More.mp3");
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m, {});  // mp3 files, as stored by the first job
        driver.anyOtherAnswer = Click(IDOK);
        m_window->Dispatch(CM_START);
        QVERIFY(driver.unexpected.empty());
    }
    QCOMPARE(m_window->EndNote(), note);
    QVERIFY(note->isVisible());
    QCOMPARE(text(ID_NoteText), QString("Done: 1 renamed, 1 not renamed, 1 skipped; see results.txt"));
}

// A job that found none of its types but other music, or gave names that begin with '-', says so
// in its end note, with what to choose instead.
void TestRenamingJob::jobEndNoteSaysWhatToChooseDifferently()
{
    struct Case {
        std::vector<std::string> files;
        QString note;
    };
    const Case cases[] = {
        {{"01 a.m4a", "02 b.flac", "notes.nfo"},
         "Done: 0 renamed, 0 not renamed, 0 skipped; see results.txt\nNo mp3 file was found; 1 m4a "
         "file and 1 flac file were not examined (choose them in the directory dialog, or Options, "
         "Rename Options for the other music types)."},
        {{"01 - Speak to Me.mp3", "Other.mp3"},
         "Done: 1 renamed, 0 not renamed, 0 skipped; see results.txt\n1 new name begins with '-' "
         "('- Speak to Me.mp3'), which most commands read as an option; \"Also remove '-', '.' or '_' "
         "after the number\" would name it 'Speak to Me.mp3'."},
    };
    for (const Case& c : cases) {
        TestDir tree;
        tree.createAll(c.files);
        JobDriver driver;
        driver.directory = ChooseTypes(tree.path(), {109});
        m_window->Dispatch(CM_START);
        QVERIFY(driver.unexpected.empty());
        QVERIFY(m_window->EndNote());
        QCOMPARE(qobject_cast<QLabel*>(Control(*m_window->EndNote(), ID_NoteText))->text(), c.note);
        // The next job stores its types again: start from none ticked.
        QFile::remove(QString::fromStdString(SettingsFilePath()));
    }
}

// The window's engine steps belong to the running job, with its journal: called outside a job
// they rename nothing, so no rename is ever made that Undo Last Job could not take back.
void TestRenamingJob::engineStepsNeedAJob()
{
    m_tree->createAll({"01 Song.mp3"});
    job.TopDir = m_tree->path();
    job.typecode = {false, true, false, false};
    QVERIFY(!m_window->ScanDirectoryTree(m_tree->path()));
    QVERIFY(!m_window->HaveFile(*m_tree / "01 Song.mp3"));
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QVERIFY(!QFileInfo::exists(QString::fromStdString(m_cwd->path() + "/results.txt")));
}

// A job whose journal cannot be created renames nothing, says why, and leaves the last job's
// results.txt as it was (the journal is made before the results file is emptied).
void TestRenamingJob::journalCannotBeCreated()
{
    {
        std::ofstream blocker(StateHome() + "/pelrin");
        blocker << "a file where the journal folder would go";
    }
    m_tree->createAll({"01 Song.mp3"});
    m_cwd->create("results.txt", "the last job's lines\n");

    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {109});
    m_window->Dispatch(ID_Butt[0]);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(driver.boxes[0].caption, std::string("ERROR"));
    QVERIFY(driver.boxes[0].exclamation);
    QCOMPARE(driver.boxes[0].text,
             "The job journal cannot be created in " + StateHome() +
                 "/pelrin/jobs: Not a directory\nWithout it the job could not be undone, so "
                 "nothing has been renamed.");
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QCOMPARE(m_cwd->read("results.txt"), std::string("the last job's lines\n"));
}

// A job on a folder without files shows 0 in both status lines, as its note says.
void TestRenamingJob::emptyFolderShowsZeroCounts()
{
    m_tree->createAll({"empty/"});
    JobDriver driver;
    driver.directory = ChooseTypes(*m_tree / "empty", {109});
    m_window->Dispatch(ID_Butt[0]);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("Files found\nincluding rechecks = 0"));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("Files renamed = 0"));
}

int main(int argc, char** argv)
{
    // The picture pauses are recorded, not slept, which keeps the jobs quick.
    SetPicturePauseHookForTesting([](std::chrono::milliseconds pause) {
        g_pauses.push_back(pause);
        if (g_duringPause)
            g_duringPause();
    });
    QApplication application(argc, argv);
    TestRenamingJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_job_gui.moc"
