// The main window's progress: the bar's words and the time taken, at most ten repaints a second,
// and the bar of a job, a job after its preview and an undo, drawn over the picture area without
// moving the four controls and heard by screen readers as a progress bar.

#include "app/jobdriver.h"
#include "app/picturepanel.h"
#include "app/preview/planprogress.h"
#include "app/preview/previewdialog.h"
#include "app/progresspanel.h"
#include "app/tdlg1.h"
#include "app/twndw.h"
#include "engine/job/jobstate.h"
#include "engine/testdir.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "res/resources.h"
#include "support/testhome.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace pelrin;
using namespace pelrin::test;
using pelrin::testing::TestDir;
using namespace std::chrono_literals;

namespace {

std::string WorkingDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// A clock that moves only when a test moves it.
struct TestClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    TestClock()
    {
        ProgressPanel::SetClockForTesting([this] { return now; });
    }
    ~TestClock() { ProgressPanel::SetClockForTesting({}); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
};

// What the window looked like when the work showed its counts.
struct Seen {
    bool panelVisible = false;
    QString text;
    QRect panel;
    std::vector<QRect> controls;
};

// Stands in for the first status line of the job state: each time the work shows its counts, the
// clock moves on by a second, the panel is given its turn, and what the window shows is noted.
class WatchingLine final : public StatusLine {
public:
    WatchingLine(TWndw& window, TestClock& clock) : m_window(window), m_clock(clock) {}
    void SetText(const std::string&) override
    {
        m_clock.now += 1s;
        ProgressPanel& panel = *m_window.Progress();
        panel.Tick();
        Seen s{panel.isVisible(), panel.text(), panel.geometry(), {}};
        for (const TWindow* control : {static_cast<TWindow*>(m_window.StatusText[0]),
                                       static_cast<TWindow*>(m_window.StatusText[1]),
                                       static_cast<TWindow*>(m_window.Butt[0]),
                                       static_cast<TWindow*>(m_window.Butt[1])})
            s.controls.push_back(control->GetWidget()->geometry());
        seen.push_back(s);
    }
    std::vector<Seen> seen;

private:
    TWndw& m_window;
    TestClock& m_clock;
};

std::vector<QRect> ControlPlaces(TWndw& window)
{
    return {window.StatusText[0]->GetWidget()->geometry(), window.StatusText[1]->GetWidget()->geometry(),
            window.Butt[0]->GetWidget()->geometry(), window.Butt[1]->GetWidget()->geometry()};
}

} // namespace

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void repaintsAtMostTenTimesASecond();
    void aJobShowsItsFoldersOverThePictureArea();
    void aJobAfterItsPreviewAndAnUndoShowPercentages();

private:
    // Watches the first status line from now on.
    WatchingLine& Watch()
    {
        m_line = std::make_unique<WatchingLine>(*m_window, *m_clock);
        job.SBox[0] = m_line.get();
        return *m_line;
    }
    // Checks what every noted moment showed against the window before work.
    void CheckSeen(const std::vector<Seen>& seen, const std::vector<QRect>& idle,
                   const QString& pattern);

    std::unique_ptr<TestDir> m_cwd;
    std::unique_ptr<TestDir> m_tree;
    std::unique_ptr<TWndw> m_window;
    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<WatchingLine> m_line;
    std::string m_oldCwd;
};

void TestProgress::initTestCase()
{
    RegisterResources();
    m_oldCwd = WorkingDirectory();
    SetPicturePauseHookForTesting([](std::chrono::milliseconds) {});
    PlanProgress::SetDelay(std::chrono::hours(1));
}

void TestProgress::init()
{
    FreshHome();
    m_cwd = std::make_unique<TestDir>();
    m_tree = std::make_unique<TestDir>();
    QCOMPARE(::chdir(m_cwd->path().c_str()), 0);
    job = JobState{};
    m_clock = std::make_unique<TestClock>();
    m_window = std::make_unique<TWndw>(nullptr, "PelRin");
    m_window->Show(SW_SHOW);
}

void TestProgress::cleanup()
{
    m_window.reset();
    job.SBox = {};
    m_line.reset();
    m_clock.reset();
    QCOMPARE(::chdir(m_oldCwd.c_str()), 0);
    m_tree.reset();
    m_cwd.reset();
}

void TestProgress::texts_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing known yet") << 0 << 0 << false << 0 << "time taken 0:00";
    QTest::newRow("folders") << 3 << 12 << false << 7 << "3 of 12 folders, time taken 0:07";
    QTest::newRow("a percentage, rounded down") << 2 << 3 << true << 75 << "66%, time taken 1:15";
    QTest::newRow("rechecks past the known total") << 150 << 100 << true << 600
                                                   << "100%, time taken 10:00";
    QTest::newRow("hours") << 1 << 4 << true << 3725 << "25%, time taken 1:02:05";
}

// The words a person and a screen reader get: the bar's and the time taken since Begin.
void TestProgress::texts()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(bool, whole);
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    ProgressPanel& panel = *m_window->Progress();
    panel.Begin([=] { return ProgressReading{done, total, whole}; });
    m_clock->now += std::chrono::seconds(seconds);
    panel.Tick();
    QCOMPARE(panel.text(), expected);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::ProgressBar);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Progress"));
    QCOMPARE(reader->text(QAccessible::Description), expected);
    QCOMPARE(reader->text(QAccessible::Value), QString::number(std::min(done, total)));
    QVERIFY(reader->valueInterface());
    QCOMPARE(reader->valueInterface()->currentValue().toInt(), std::min(done, total));
    QCOMPARE(reader->valueInterface()->maximumValue().toInt(), total);
    panel.End();
    QVERIFY(!panel.isVisible());
}

// Ticks every 10 ms for a second read the work and repaint ten times, one every 100 ms.
void TestProgress::repaintsAtMostTenTimesASecond()
{
    ProgressPanel& panel = *m_window->Progress();
    int reads = 0;
    panel.Begin([&] {
        ++reads;
        return ProgressReading{reads, 1000, false};
    });
    const int atBegin = panel.Refreshes();
    QCOMPARE(atBegin, 1);   // shown at once
    for (int i = 0; i < 100; ++i) {
        m_clock->now += 10ms;
        panel.Tick();
    }
    QCOMPARE(panel.Refreshes() - atBegin, 10);
    QCOMPARE(reads, panel.Refreshes());
    QCOMPARE(panel.text(), QStringLiteral("11 of 1000 folders, time taken 0:01"));
    panel.End();
}

void TestProgress::CheckSeen(const std::vector<Seen>& seen, const std::vector<QRect>& idle,
                             const QString& pattern)
{
    QVERIFY(!seen.empty());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern));
    int second = 0;
    for (const Seen& s : seen) {
        ++second;
        QVERIFY2(s.panelVisible, qPrintable(s.text));
        QVERIFY2(expected.match(s.text).hasMatch(), qPrintable(s.text));
        // The time taken counts from the start of the work, a second per count shown.
        QVERIFY2(s.text.endsWith(ElapsedText(std::chrono::seconds(second))), qPrintable(s.text));
        QCOMPARE(s.controls, idle);
        // Inside the picture area: above the status lines, within the client area's width.
        QVERIFY(s.panel.top() >= 0 && s.panel.bottom() < 135);
        QVERIFY(s.panel.left() >= 0 && s.panel.right() < 192);
        for (const QRect& control : s.controls)
            QVERIFY(!s.panel.intersects(control));
    }
}

// A job's bar counts the folders walked of the folders met; at the end every folder met was
// walked. The panel lies over the picture area, the four controls stay where they were, and it
// is gone once the job has ended.
void TestProgress::aJobShowsItsFoldersOverThePictureArea()
{
    m_tree->createAll({"01 A.mp3", "a/02 B.mp3", "a/b/03 C.mp3", "c/04 D.mp3", "c/05 E.mp3"});
    const std::vector<QRect> idle = ControlPlaces(*m_window);
    WatchingLine& line = Watch();
    // The finished job's picture has the picture area to itself.
    int pauses = 0;
    bool panelWithPicture = false;
    SetPicturePauseHookForTesting([&](std::chrono::milliseconds) {
        ++pauses;
        panelWithPicture = m_window->Progress()->isVisible();
    });
    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
    m_window->Dispatch(CM_START);
    SetPicturePauseHookForTesting([](std::chrono::milliseconds) {});
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(job.nrenamed, 5);
    QCOMPARE(pauses, 1);
    QVERIFY(!panelWithPicture);
    CheckSeen(line.seen, idle, QStringLiteral("([1-4] of [1-4] folders, )?time taken .*"));
    QVERIFY2(line.seen.back().text.startsWith("4 of 4 folders"), qPrintable(line.seen.back().text));
    QVERIFY(!m_window->Progress()->isVisible());
    QCOMPARE(ControlPlaces(*m_window), idle);
}

// After its preview a job knows how many files it examines, and an undo how many records it
// takes back: both bars read as percentages and reach 100%.
void TestProgress::aJobAfterItsPreviewAndAnUndoShowPercentages()
{
    m_tree->createAll({"01 A.mp3", "a/02 B.mp3", "a/b/03 C.mp3", "c/04 D.mp3", "c/05 E.mp3"});
    const std::vector<std::string> original = m_tree->list();
    const std::vector<QRect> idle = ControlPlaces(*m_window);
    {
        JobDriver driver;
        driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
        driver.preview = Click(ID_PreviewRenameNow);
        WatchingLine& line = Watch();
        m_window->Dispatch(CM_PREVIEWJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(job.nrenamed, 5);
        CheckSeen(line.seen, idle, QStringLiteral("[0-9]+%, time taken .*"));
        QVERIFY2(line.seen.back().text.startsWith("100%"), qPrintable(line.seen.back().text));
    }
    {
        JobDriver driver;
        WatchingLine& line = Watch();
        m_window->Dispatch(CM_UNDOLASTJOB);
        QVERIFY(driver.unexpected.empty());
        QCOMPARE(m_tree->list(), original);
        CheckSeen(line.seen, idle, QStringLiteral("[0-9]+%, time taken .*"));
        QVERIFY2(line.seen.back().text.startsWith("100%"), qPrintable(line.seen.back().text));
        QVERIFY(!m_window->Progress()->isVisible());
    }
}

QTEST_MAIN(TestProgress)
#include "test_progress_gui.moc"
