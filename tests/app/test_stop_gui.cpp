// The user in charge of running work: a job stopped at its first file, after a question and during
// one, an undo stopped, the window answering while a slow job runs, and "Exit" in a question run
// as the real program in a child process.

#include "app/jobdriver.h"
#include "app/jobnote.h"
#include "app/picturepanel.h"
#include "app/tapp.h"
#include "app/twndw.h"
#include "app/workpump.h"
#include "engine/job/jobstate.h"
#include "engine/job/renamer.h"
#include "engine/testdir.h"
#include "platform/os/renamenoreplace.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "res/resources.h"
#include "support/testhome.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

using namespace pelrin;
using namespace pelrin::test;
using pelrin::testing::TestDir;

namespace {

std::string WorkingDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// Every entry below root, sorted, folders with a final '/'.
std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory())
            rel += '/';
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The files below root in the order the walk meets them: depth first, each folder in readdir
// order.
void WalkOrder(const std::string& root, const std::string& prefix, std::vector<std::string>* out)
{
    for (const std::string& name : TestDir::ReaddirOrder(root)) {
        if (std::filesystem::is_directory(root + "/" + name))
            WalkOrder(root + "/" + name, prefix + name + "/", out);
        else
            out->push_back(prefix + name);
    }
}

// What the renaming rule makes of the fixture's names: "NN X.mp3" becomes "X.mp3"; names of digits
// only ask a question.
std::string Stripped(const std::string& rel)
{
    const std::size_t slash = rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1;
    return rel.substr(0, slash) + rel.substr(slash + 3);
}

// The tree that `before` becomes with exactly the renames that results reports ("'A' is now 'B'",
// full paths below top).
std::vector<std::string> WithReportedRenames(std::vector<std::string> before,
                                             const std::string& results, const std::string& top)
{
    const std::string marker = "' is now '";
    for (const std::string& line : Lines(results)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos || line.front() != '\'')
            continue;
        const std::string from = line.substr(1, at - 1).substr(top.size() + 1);
        const std::string to =
            line.substr(at + marker.size(), line.size() - at - marker.size() - 1).substr(top.size() + 1);
        std::replace(before.begin(), before.end(), from, to);
    }
    std::sort(before.begin(), before.end());
    return before;
}

// The stopped line of a job stopped before its walk's end: the files counted are those the open
// folders had listed; folders not yet entered are not listed after a stop.
std::string StoppedLine(int notExamined)
{
    return "The job was stopped by the user: " + std::to_string(notExamined) +
           (notExamined == 1 ? " file" : " files") + " of the selected types " +
           (notExamined == 1 ? "was" : "were") +
           " not examined, and the folders not yet listed were not counted.";
}

std::string FolderOf(const std::string& rel)
{
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
}

// The files after walk[last] (-1: before the first) in the folders open at that point: its own
// folder and the folders above it. A small folder is listed whole at once, so these are the files
// a stop there counts.
int ListedAfter(const std::vector<std::string>& walk, std::ptrdiff_t last)
{
    const std::string open = last < 0 ? std::string() : FolderOf(walk[last]);
    int count = 0;
    for (std::size_t i = static_cast<std::size_t>(last + 1); i < walk.size(); ++i) {
        if (open.starts_with(FolderOf(walk[i])))
            ++count;
    }
    return count;
}

QAction* MenuAction(TWndw& window, int id)
{
    for (QAction* action : window.MenuBar()->findChildren<QAction*>()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

// The system's renames, each made slow; a hook runs before the rename numbered `at`, another as
// the walk enters its first folder.
class SlowRenames final : public RenameTarget {
public:
    void EnterDirectory(int dirfd, dev_t device) override
    {
        if (m_entered++ == 0 && onEnter)
            onEnter();
        m_system->EnterDirectory(dirfd, device);
    }
    void LeaveDirectory() override { m_system->LeaveDirectory(); }
    int Rename(int dirfd, const char* from, const char* to) override
    {
        if (++m_calls == at && before)
            before();
        std::this_thread::sleep_for(delay);
        return m_system->Rename(dirfd, from, to);
    }
    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        return m_system->WhatHolds(dirfd, name);
    }

    std::chrono::milliseconds delay{100};
    int at = 0;
    std::function<void()> before;
    std::function<void()> onEnter;

private:
    int m_calls = 0;
    int m_entered = 0;
    std::unique_ptr<RenameTarget> m_system = NewSystemRenames();
};

// Renames made by every folder worker of a job, counted together. Before the rename numbered
// `clickAt` a person's press (Stop, Escape, Exit, ...) is posted to the window, as a click is; that
// rename and every later one wait until the window has handled it, as a person's click is handled
// while the workers go on. A window that hears clicks only at its pump's turns never handles it.
class ClickMidJob final : public RenameTarget {
public:
    struct Gate {
        QWidget* frame = nullptr;
        std::function<void()> press;
        int clickAt = 0;
        std::mutex mutex;
        std::condition_variable handled;
        int renames = 0;               // guarded by mutex
        bool clickHandled = false;     // guarded by mutex
        bool timedOut = false;         // guarded by mutex
    };

    explicit ClickMidJob(std::shared_ptr<Gate> gate,
                         std::unique_ptr<RenameTarget> system = NewSystemRenames())
        : m_gate(std::move(gate)), m_system(std::move(system))
    {
    }
    void EnterDirectory(int dirfd, dev_t device) override { m_system->EnterDirectory(dirfd, device); }
    void LeaveDirectory() override { m_system->LeaveDirectory(); }
    int Rename(int dirfd, const char* from, const char* to) override
    {
        std::unique_lock<std::mutex> lock(m_gate->mutex);
        const int number = ++m_gate->renames;
        if (number == m_gate->clickAt) {
            QWidget* frame = m_gate->frame;
            QMetaObject::invokeMethod(frame, m_gate->press, Qt::QueuedConnection);
            // Queued calls are handled in order: once this one runs, the click was handled.
            QMetaObject::invokeMethod(
                frame,
                [gate = m_gate] {
                    const std::lock_guard<std::mutex> handled(gate->mutex);
                    gate->clickHandled = true;
                    gate->handled.notify_all();
                },
                Qt::QueuedConnection);
        }
        if (number >= m_gate->clickAt && !m_gate->clickHandled && !m_gate->timedOut &&
            !m_gate->handled.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return m_gate->clickHandled; }))
            m_gate->timedOut = true;
        lock.unlock();
        return m_system->Rename(dirfd, from, to);
    }
    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        return m_system->WhatHolds(dirfd, name);
    }
    std::unique_ptr<RenameTarget> ForWorker() override
    {
        std::unique_ptr<RenameTarget> system = m_system->ForWorker();
        if (!system)
            return nullptr;
        return std::make_unique<ClickMidJob>(m_gate, std::move(system));
    }

private:
    std::shared_ptr<Gate> m_gate;
    std::unique_ptr<RenameTarget> m_system;
};

// Posts a command to the window as a click would: handled when the window next handles events.
void PostCommand(TWndw& window, int id)
{
    QMetaObject::invokeMethod(
        window.GetWidget(), [&window, id] { window.Dispatch(id); }, Qt::QueuedConnection);
}

enum class Press { kStopButton, kEscape, kExitButton, kFileExit, kCloseBox };

// What a person's press does in the main window.
std::function<void()> PressIn(TWndw& window, Press press)
{
    QWidget* frame = window.GetWidget();
    return [&window, frame, press] {
        switch (press) {
        case Press::kStopButton: window.Butt[0]->Button()->click(); break;
        case Press::kEscape:
            QApplication::setActiveWindow(frame);
            QTest::keyClick(frame, Qt::Key_Escape);
            break;
        case Press::kExitButton: window.Butt[1]->Button()->click(); break;
        case Press::kFileExit: MenuAction(window, CM_MYEXIT)->trigger(); break;
        case Press::kCloseBox: frame->close(); break;   // as the window manager does for Alt+F4
        }
    };
}

// A job over tree in window whose rename numbered pressAt is preceded by press, with the pump's
// turns an hour apart. Returns "handled=H timedout=T unexpected=U" and the files renamed.
QStringList RunPressedJob(TWndw& window, const std::string& tree, Press press, int pressAt)
{
    WorkPump::SetIntervalForTesting(std::chrono::hours(1));
    auto gate = std::make_shared<ClickMidJob::Gate>();
    gate->frame = window.GetWidget();
    gate->press = PressIn(window, press);
    gate->clickAt = pressAt;
    ClickMidJob target(gate);
    window.SetRenameTargetForTesting(&target);
    JobDriver driver;
    driver.directory = ChooseTypes(tree, {109});
    window.Dispatch(CM_START);
    window.SetRenameTargetForTesting(nullptr);
    WorkPump::SetIntervalForTesting(WorkPump::kInterval);
    const std::lock_guard<std::mutex> lock(gate->mutex);
    return {QString("handled=%1 timedout=%2 unexpected=%3")
                .arg(gate->clickHandled)
                .arg(gate->timedOut)
                .arg(driver.unexpected.size()),
            QString::number(job.nrenamed)};
}

} // namespace

class TestStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopEndsTheJob_data();
    void stopEndsTheJob();
    void stoppedUndoStaysOffered();
    void windowAnswersDuringASlowJob();
    void exitInAQuestionStopsTheJob();
    void eachWayToStopIsHeardWhileFolderWorkersRename_data();
    void eachWayToStopIsHeardWhileFolderWorkersRename();

private:
    std::string Results() const { return TestDir::ReadFile(m_cwd->path() + "/results.txt"); }
    // Runs this program as the real PelRin in a child process (the request to end stays pending
    // for a process), in the test's home, with `workers` folder workers; *report gets the lines it
    // printed. It must end with exit status 0.
    void RunChild(const QStringList& arguments, int workers, QStringList* report);
    void UndoAll(const std::vector<std::string>& original);

    std::unique_ptr<TestDir> m_cwd;
    std::unique_ptr<TestDir> m_tree;
    std::unique_ptr<TWndw> m_window;
    std::string m_oldCwd;
};

void TestStop::initTestCase()
{
    RegisterResources();
    m_oldCwd = WorkingDirectory();
    SetPicturePauseHookForTesting([](std::chrono::milliseconds) {});
}

void TestStop::init()
{
    FreshHome();
    m_cwd = std::make_unique<TestDir>();
    m_tree = std::make_unique<TestDir>();
    QCOMPARE(::chdir(m_cwd->path().c_str()), 0);
    job = JobState{};
    m_window = std::make_unique<TWndw>(nullptr, "PelRin");
    m_window->Show(SW_SHOW);
}

void TestStop::cleanup()
{
    m_window.reset();
    QCOMPARE(::chdir(m_oldCwd.c_str()), 0);
    m_tree.reset();
    m_cwd.reset();
}

// Undo Last Job, answered Yes: the tree is as before the job.
void TestStop::UndoAll(const std::vector<std::string>& original)
{
    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(m_tree->list(), original);
}

enum class StopAt { kFirstFile, kMidJob, kDuringAQuestion };
Q_DECLARE_METATYPE(StopAt)

void TestStop::stopEndsTheJob_data()
{
    QTest::addColumn<StopAt>("when");
    QTest::newRow("at the first file") << StopAt::kFirstFile;
    QTest::newRow("mid-job, Escape at the second rename") << StopAt::kMidJob;
    QTest::newRow("during a question") << StopAt::kDuringAQuestion;
}

// A stopped job renames nothing after the file in hand: the tree holds exactly the renames of
// results.txt, whose last line counts the files never examined; the note says "Stopped"; Undo
// Last Job takes the renames back.
void TestStop::stopEndsTheJob()
{
    QFETCH(StopAt, when);
    const std::string t = m_tree->path();
    // Three questions: the first one asked has files after it in the walk.
    const std::vector<std::string> files{"01 A.mp3", "02 B.mp3", "123.mp3", "sub/03 C.mp3",
                                         "sub/456.mp3", "sub/deep/05 E.mp3", "789.mp3"};
    m_tree->createAll(files);
    const std::vector<std::string> original = m_tree->list();
    std::vector<std::string> walk;
    WalkOrder(t, "", &walk);
    // The names of digits only (no space in the fixture) are the questions.
    const auto firstQuestion = std::find_if(walk.begin(), walk.end(), [](const std::string& f) {
        return f.find(' ') == std::string::npos;
    });
    QVERIFY(firstQuestion != walk.end() && firstQuestion + 1 != walk.end());

    const auto isQuestion = [](const std::string& f) { return f.find(' ') == std::string::npos; };
    // The last file the job handles: none, the second one renamed, or the first question.
    std::ptrdiff_t last = -1;
    if (when == StopAt::kDuringAQuestion)
        last = firstQuestion - walk.begin();
    for (std::ptrdiff_t i = 0, renames = 0; when == StopAt::kMidJob && last < 0; ++i) {
        if (!isQuestion(walk[i]) && ++renames == 2)
            last = i;
    }
    QVERIFY(last + 1 < static_cast<std::ptrdiff_t>(walk.size()));  // files remain after it

    // The tree expected: the files up to the stop handled, none after it.
    std::vector<std::string> expected = original;
    std::size_t questions = 0;
    for (std::ptrdiff_t i = 0; i <= last; ++i) {
        const std::string& file = walk[i];
        if (!isQuestion(file))
            std::replace(expected.begin(), expected.end(), file, Stripped(file));
        else if (++questions, when == StopAt::kDuringAQuestion)  // named in the question
            std::replace(expected.begin(), expected.end(), file,
                         file.substr(0, file.rfind('/') + 1) + "Named.mp3");
    }
    std::sort(expected.begin(), expected.end());
    const int notExamined = ListedAfter(walk, last);

    SlowRenames target;  // tells when the walk begins; slower than one pump's interval mid-job
    target.delay = std::chrono::milliseconds(when == StopAt::kMidJob ? 60 : 0);
    // On the walk's thread: Stop only sets the job's stop, which any thread may set.
    target.onEnter = [&] {
        if (when == StopAt::kFirstFile)
            m_window->Dispatch(CM_STOP);
    };
    target.at = 2;
    target.before = [&] {
        if (when != StopAt::kMidJob)
            return;
        // Escape typed in the main window, heard after the rename in hand.
        QWidget* frame = m_window->GetWidget();
        QMetaObject::invokeMethod(
            frame,
            [frame] {
                QApplication::setActiveWindow(frame);
                QTest::keyClick(frame, Qt::Key_Escape);
            },
            Qt::QueuedConnection);
    };
    m_window->SetRenameTargetForTesting(&target);
    JobDriver driver;
    driver.directory = ChooseTypes(t, {109});
    driver.anyOtherAnswer = [&](QWidget& modal) {
        if (when != StopAt::kDuringAQuestion) {
            Key(Qt::Key_Escape)(modal);
            return;
        }
        QCOMPARE(m_window->Running(), Work::kJob);
        m_window->Dispatch(CM_STOP);  // the main window's Stop, while the question is up
        Sequence({Click(102), Type(104, "Named"), Click(IDOK)})(modal);
    };
    m_window->Dispatch(ID_Butt[0]);
    m_window->SetRenameTargetForTesting(nullptr);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.questions.size(), questions);
    const std::string results = Results();
    QCOMPARE(m_tree->list(), expected);
    QCOMPARE(m_tree->list(), WithReportedRenames(original, results, t));
    QVERIFY2(Lines(results).back() == StoppedLine(notExamined), results.c_str());
    QVERIFY(m_window->EndNote());
    const QString note = m_window->EndNote()->findChild<QLabel*>()->text();
    QVERIFY2(note.startsWith("Stopped: "), qPrintable(note));
    QCOMPARE(m_window->Running(), Work::kNone);
    QVERIFY(MenuAction(*m_window, CM_START)->isEnabled());

    UndoAll(original);
}

// An undo stopped after its first rename back keeps the rest: the job is offered again as partly
// undone, and a second undo gives every name back.
void TestStop::stoppedUndoStaysOffered()
{
    const std::string t = m_tree->path();
    m_tree->createAll({"01 A.mp3", "02 B.mp3", "03 C.mp3", "sub/04 D.mp3", "sub/05 E.mp3"});
    const std::vector<std::string> original = m_tree->list();
    {
        JobDriver driver;
        driver.directory = ChooseTypes(t, {109});
        m_window->Dispatch(ID_Butt[0]);
        QVERIFY(driver.unexpected.empty());
    }
    QCOMPARE(job.nrenamed, 5);
    int asked = 0;
    SetModalStartHook([&](QWidget& modal) {
        ++asked;
        qobject_cast<QMessageBox*>(&modal)->button(QMessageBox::Yes)->click();
    });
    // Stop is pressed before the undo's first rename back and heard at once, while the undo's
    // worker waits: that rename is the one in hand. An undo on the window's own thread could not
    // hear it there (the press waits for the window's thread): it gives up after 10 s and fails.
    auto pressed = std::make_shared<std::promise<void>>();
    std::atomic<int> moves{0};
    std::atomic<bool> heardAtOnce{false};
    RenameTestHooks hooks;
    hooks.beforeMove = [&] {
        if (moves++ != 0)
            return;
        QMetaObject::invokeMethod(
            m_window->GetWidget(),
            [window = m_window.get(), pressed] {
                window->Dispatch(CM_STOP);
                pressed->set_value();
            },
            Qt::QueuedConnection);
        heardAtOnce = pressed->get_future().wait_for(std::chrono::seconds(10)) ==
                      std::future_status::ready;
    };
    SetRenameTestHooks(hooks);
    m_window->Dispatch(CM_UNDOLASTJOB);
    SetRenameTestHooks({});
    SetModalStartHook({});
    QVERIFY(heardAtOnce);
    QCOMPARE(asked, 1);
    const std::string results = Results();
    QCOMPARE(job.nrenamed, 1);
    QCOMPARE(Lines(results).back(), std::string("The undo was stopped by the user: 4 renames were "
                                                "not looked at; the next undo offers them again."));
    QVERIFY(m_tree->list() != original);

    JobDriver driver;
    m_window->Dispatch(CM_UNDOLASTJOB);
    QVERIFY(driver.unexpected.empty());
    QVERIFY2(driver.boxes.at(0).text.find("Give the 4 files left of the partly undone job") == 0,
             driver.boxes.at(0).text.c_str());
    QCOMPARE(m_tree->list(), original);
}

// While a slow job runs, Help opens at once, over a window whose Start, Preview Job, Undo Last Job
// and Options are disabled and whose Start button reads "Stop"; the job then runs to its end.
void TestStop::windowAnswersDuringASlowJob()
{
    const std::string t = m_tree->path();
    m_tree->createAll({"01 A.mp3", "02 B.mp3", "03 C.mp3", "04 D.mp3", "05 E.mp3", "06 F.mp3"});
    SlowRenames slow;
    QElapsedTimer clicked;
    slow.at = 2;
    slow.before = [&] {
        clicked.start();
        PostCommand(*m_window, CM_GENHELP);
    };
    m_window->SetRenameTargetForTesting(&slow);

    qint64 helpAfter = -1;
    bool refused = false;
    QString button;
    const ModalAction choose = ChooseTypes(t, {109});
    SetModalStartHook([&](QWidget& modal) {
        if (modal.windowTitle() == QString::fromLatin1(kDirectoryTitle)) {
            choose(modal);
            return;
        }
        helpAfter = clicked.elapsed();
        refused = !MenuAction(*m_window, CM_START)->isEnabled() &&
                  !MenuAction(*m_window, CM_PREVIEWJOB)->isEnabled() &&
                  !MenuAction(*m_window, CM_UNDOLASTJOB)->isEnabled() &&
                  !MenuAction(*m_window, CM_RULEOPS)->isEnabled() &&
                  MenuAction(*m_window, CM_MYEXIT)->isEnabled();
        button = m_window->Butt[0]->Button()->text();
        // A Start that reaches the window anyway is refused.
        m_window->Dispatch(CM_START);
        EndModalLoop(modal);
    });
    m_window->Dispatch(ID_Butt[0]);
    SetModalStartHook({});
    m_window->SetRenameTargetForTesting(nullptr);

    QVERIFY2(helpAfter >= 0 && helpAfter < 500, qPrintable(QString::number(helpAfter)));
    QVERIFY(refused);
    QCOMPARE(button, QString("Stop"));
    QCOMPARE(job.nrenamed, 6);
    QVERIFY(MenuAction(*m_window, CM_START)->isEnabled());
    QVERIFY(!m_window->Butt[0]->IsWindowVisible());
}

// "Exit" in a question on a tree with more files: nothing is renamed after the question, the
// program ends with 0, and the journal is closed and undoable. Run as the real program (OwlMain) in
// a child process, since the request to end stays pending for the process.
void TestStop::exitInAQuestionStopsTheJob()
{
    const std::string t = m_tree->path();
    m_tree->createAll({"A/01 One.mp3", "A/123.mp3", "B/456.mp3", "B/02 Two.mp3", "C/789.mp3",
                       "C/03 Three.mp3", "Keep.mp3", "04 Four.mp3"});
    const std::vector<std::string> original = m_tree->list();

    // One folder at a time: while a question is open, other folders' workers would go on renaming
    // until they read the stop, so the tree at the question would not be the tree at the end.
    QStringList report;
    RunChild({"--exit-child", QString::fromStdString(t), QString::fromStdString(StateHome())}, 1,
             &report);
    QCOMPARE(report.value(0), QString("questions=1 unexpected=0"));
    // The tree as it stood when "Exit" was clicked is the tree now.
    std::vector<std::string> atExit;
    for (const QString& line : report.mid(1))
        atExit.push_back(line.toStdString());
    QCOMPARE(m_tree->list(), atExit);
    const std::string results = Results();
    QCOMPARE(m_tree->list(), WithReportedRenames(original, results, t));
    QVERIFY2(Lines(results).back().rfind("The job was stopped by the user: ", 0) == 0, results.c_str());

    UndoAll(original);
}

void TestStop::RunChild(const QStringList& arguments, int workers, QStringList* report)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigHome()));
    env.insert("XDG_STATE_HOME", QString::fromStdString(StateHome()));
    env.insert("HOME", QString::fromStdString(HomeFolder()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PELRIN_FOLDER_WORKERS", QString::number(workers));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QString::fromStdString(m_cwd->path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    *report = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n');
}

Q_DECLARE_METATYPE(Press)

void TestStop::eachWayToStopIsHeardWhileFolderWorkersRename_data()
{
    QTest::addColumn<Press>("press");
    QTest::addColumn<int>("workers");
    const std::pair<const char*, Press> presses[] = {{"the Stop button", Press::kStopButton},
                                                     {"Escape", Press::kEscape},
                                                     {"the Exit button", Press::kExitButton},
                                                     {"File, Exit", Press::kFileExit},
                                                     {"the close box (and Alt+F4)", Press::kCloseBox}};
    for (const int workers : {2, 1}) {
        for (const auto& [name, press] : presses)
            QTest::addRow("%s, %s", name, workers == 1 ? "one worker" : "two workers")
                << press << workers;
    }
}

// Two folder workers, or one, rename a tree of four folders; a press at the fifth rename is heard
// while they rename, without waiting for the pump's turn (made an hour long here): after it no
// more files are renamed than the ones in hand, one per worker, the tree holds exactly the renames
// of results.txt, whose last line is the stopped line, and Undo Last Job takes them back.
void TestStop::eachWayToStopIsHeardWhileFolderWorkersRename()
{
    QFETCH(Press, press);
    QFETCH(int, workers);
    const std::string t = m_tree->path();
    std::vector<std::string> files;
    for (const char* folder : {"A", "B", "C", "D"}) {
        for (int i = 10; i < 40; ++i)
            files.push_back(std::string(folder) + "/" + std::to_string(i) + " Song" +
                            std::to_string(i) + ".mp3");
    }
    m_tree->createAll(files);
    const std::vector<std::string> original = m_tree->list();
    constexpr int kPressAt = 5;

    // Stop and Escape here; the ways that end the program in a child process.
    const bool ends = press != Press::kStopButton && press != Press::kEscape;
    QStringList report;
    if (ends) {
        RunChild({"--press-child", QString::fromStdString(t), QString::fromStdString(StateHome()),
                  QString::number(static_cast<int>(press))},
                 workers, &report);
    } else {
        qputenv("PELRIN_FOLDER_WORKERS", QByteArray::number(workers));
        report = RunPressedJob(*m_window, t, press, kPressAt);
        qunsetenv("PELRIN_FOLDER_WORKERS");
    }
    QCOMPARE(report.value(0), QString("handled=1 timedout=0 unexpected=0"));
    const int renamed = report.value(1).toInt();
    QVERIFY2(renamed >= kPressAt - 1 && renamed <= kPressAt - 1 + workers,
             qPrintable(report.join(' ')));
    const std::string results = Results();
    QCOMPARE(m_tree->list(), WithReportedRenames(original, results, t));
    QVERIFY2(Lines(results).back().rfind("The job was stopped by the user: ", 0) == 0,
             results.c_str());
    UndoAll(original);
}

namespace {

// The child of exitInAQuestionStopsTheJob: the real program, whose first Start command is given by
// a timer once the main loop runs. The first question is answered with "Exit" after the tree is
// listed; the tree as it stood then is printed after the counts.
int RunExitChild(int argc, char** argv)
{
    const std::string tree = argv[2];
    // The journal goes where the parent's Undo Last Job looks for it.
    qputenv("XDG_STATE_HOME", argv[3]);
    QApplication application(argc, argv);
    JobDriver driver;
    driver.directory = ChooseTypes(tree, {109});
    std::vector<std::string> atExit;
    driver.anyOtherAnswer = [&](QWidget& modal) {
        atExit = ListTree(tree);
        Click(106)(modal);
    };
    QTimer::singleShot(0, [] {
        if (TApplication* app = TApplication::Current())
            app->GetMainWindow()->Dispatch(CM_START);
    });
    const int code = OwlMain(argc, argv);
    std::cout << "questions=" << driver.questions.size()
              << " unexpected=" << driver.unexpected.size() << "\n";
    for (const std::string& entry : atExit)
        std::cout << entry << "\n";
    std::cout.flush();
    return code;
}

// The child of eachWayToStopIsHeardWhileFolderWorkersRename for the presses that end the program:
// the real program, whose first Start command is given by a timer once the main loop runs; prints
// what RunPressedJob returns.
int RunPressChild(int argc, char** argv)
{
    const std::string tree = argv[2];
    qputenv("XDG_STATE_HOME", argv[3]);
    const auto press = static_cast<Press>(std::atoi(argv[4]));
    QApplication application(argc, argv);
    QStringList report;
    QTimer::singleShot(0, [&] {
        if (auto* window = dynamic_cast<TWndw*>(TApplication::Current()->GetMainWindow()))
            report = RunPressedJob(*window, tree, press, 5);
    });
    const int code = OwlMain(argc, argv);
    std::cout << report.join('\n').toStdString() << "\n";
    std::cout.flush();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    SetPicturePauseHookForTesting([](std::chrono::milliseconds) {});
    if (argc >= 4 && std::string(argv[1]) == "--exit-child")
        return RunExitChild(argc, argv);
    if (argc >= 5 && std::string(argv[1]) == "--press-child")
        return RunPressChild(argc, argv);
    QApplication application(argc, argv);
    TestStop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_stop_gui.moc"
