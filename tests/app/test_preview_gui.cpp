// The Preview Job command through the real main window, the real directory dialog and the real
// preview, each modal loop answered by what it shows: the preview's rows against a plain dry run of
// the same tree, "Rename Now" against the preview, a tree left alone by the preview, the
// directory dialog's checks, sorting, the filter and "Only changes", and a request to end the
// program while the preview is open (the real program in a child process).

#include "app/jobdriver.h"
#include "app/jobnote.h"
#include "app/picturepanel.h"
#include "app/preview/planmodel.h"
#include "app/preview/planprogress.h"
#include "app/preview/previewdialog.h"
#include "app/preview/previewjob.h"
#include "app/tapp.h"
#include "app/tdlg1.h"
#include "app/twndw.h"
#include "engine/job/jobstate.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/job/playlistfollowing.h"
#include "engine/testdir.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "support/windowsupport.h"
#include "platform/window/text.h"
#include "platform/window/twindow.h"
#include "res/resources.h"
#include "settings/profile.h"
#include "support/testhome.h"
#include "support/tagfixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QProcess>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace pelrin;
using namespace pelrin::test;
using pelrin::testing::TestDir;

namespace {

// One examined file as the walk reports it.
struct Examination {
    std::string dir, name, newName;
    Outcome outcome;
    std::string reason;
    bool operator==(const Examination&) const = default;
};

std::string Describe(const Examination& e)
{
    return "{" + e.dir + " | " + e.name + " -> " + e.newName + " | " +
           WhatHappens(e.outcome, e.reason) + "}";
}

// "" when a equals b, otherwise the first line in which they differ.
std::string FirstDifference(const std::vector<Examination>& a, const std::vector<Examination>& b)
{
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string left = i < a.size() ? Describe(a[i]) : "nothing";
        const std::string right = i < b.size() ? Describe(b[i]) : "nothing";
        if (left != right)
            return "line " + std::to_string(i) + ": " + left + " but " + right;
    }
    return {};
}

class Recorder final : public OutcomeListener {
public:
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override
    {
        seen.push_back({std::string(dir), std::string(name), std::string(newName), outcome,
                        std::string(reason)});
    }
    std::vector<Examination> seen;
};

// A plain dry run of the tree: the engine's own, with nothing of the window.
std::vector<Examination> DryRun(const std::string& top, std::array<bool, 4> typecode)
{
    JobState state;
    state.TopDir = top;
    state.typecode = typecode;
    state.rule.playlists = true;
    PlannedRenames planned;
    SkipEveryQuestion skip;
    Recorder recorder;
    // Files named like a track follow as a job's do (the option is on when nothing is saved).
    PlaylistFollowing following(top, {});
    following.Scan();
    Renamer renamer(state, skip, RenamerHooks{.target = &planned, .recorder = following.Watch(nullptr),
                                              .listener = &recorder});
    renamer.ScanDirectoryTree(top);
    following.Finish(nullptr, std::string(), nullptr, &recorder);
    return recorder.seen;
}

std::vector<Examination> RowsOf(const PlanRows& rows)
{
    std::vector<Examination> out;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const PlanRows::Row row = rows.At(i);
        out.push_back({std::string(row.folder), std::string(row.name), std::string(row.newName),
                       row.outcome, std::string(row.reason)});
    }
    return out;
}

// What the preview's table shows, line by line, in its four columns.
std::vector<QStringList> Shown(const QAbstractItemModel& model)
{
    std::vector<QStringList> lines;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList line;
        for (int c = 0; c < model.columnCount(); ++c)
            line << model.data(model.index(r, c)).toString();
        lines.push_back(line);
    }
    return lines;
}

QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.data(model.index(r, column)).toString();
    return texts;
}

// The tree after a job that did what the rows say: each renamed file under its new name.
std::vector<std::string> TreeAfter(std::vector<std::string> before, const std::string& top,
                                   const std::vector<Examination>& rows)
{
    for (const Examination& row : rows) {
        if (row.outcome != Outcome::kRenamed && !(row.outcome == Outcome::kFollows && row.reason.empty()))
            continue;
        const std::string rel = row.dir == top ? "" : row.dir.substr(top.size() + 1) + "/";
        const auto it = std::find(before.begin(), before.end(), rel + row.name);
        if (it != before.end())
            *it = rel + row.newName;
    }
    std::sort(before.begin(), before.end());
    return before;
}

// The results file lines of a job that did what the rows say, every question skipped.
std::vector<std::string> ResultLines(const std::vector<Examination>& rows)
{
    std::vector<std::string> lines;
    for (const Examination& row : rows) {
        const std::string from = row.dir + "/" + row.name;
        const std::string to = row.dir + "/" + row.newName;
        switch (row.outcome) {
        case Outcome::kRenamed:
            lines.push_back(IsNow(from, to));
            break;
        case Outcome::kKept:
            lines.push_back(IsStill(from));
            break;
        case Outcome::kNotRenamed:
            lines.push_back("'" + from + "' was not renamed to '" + to + "': " + row.reason);
            break;
        case Outcome::kFollows:
            lines.push_back(row.reason.empty() ? "'" + from + "' follows its track as '" + to + "'"
                                               : "'" + from + "' does not follow its track to '" + to +
                                                     "': " + row.reason);
            break;
        default:
            break;   // a skipped question leaves no line
        }
    }
    return lines;
}

// Takes each line that the rows call for out of a results file (names may hold newlines, so the
// file is not split at them), then the lines of rechecks: a renamed file that the streamed listing
// meets again under its new name adds one "is still" line. Returns what is left over or missing,
// or "" when the file holds exactly those lines.
std::string Unmatched(std::string text, const std::vector<Examination>& rows)
{
    auto take = [&text](const std::string& line) {
        const std::string whole = line + "\n";
        for (std::size_t at = text.find(whole); at != std::string::npos;
             at = text.find(whole, at + 1)) {
            if (at == 0 || text[at - 1] == '\n') {
                text.erase(at, whole.size());
                return true;
            }
        }
        return false;
    };
    for (const std::string& line : ResultLines(rows)) {
        if (!take(line))
            return "missing line: " + line;
    }
    for (const Examination& row : rows) {
        if (row.outcome == Outcome::kRenamed)
            take(IsStill(row.dir + "/" + row.newName));
    }
    return text.empty() ? std::string() : "unexpected lines: " + text;
}

std::string WorkingDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// The small trees of the comparison between preview, dry run and job. Each is walked with "mp3
// files" ticked unless allFiles; the counts are the plan's.
struct TreeCase {
    const char* name;
    std::vector<std::string> entries;
    bool allFiles;
    int examined, renamed, questions, notRenamed;
    int followers = 0;   // rows of files named like a track, followed or not
};

const std::vector<TreeCase>& TreeCases()
{
    static const std::vector<TreeCase> cases = {
        {"two names meet in one folder", {"01 Song.mp3", "02 Song.mp3", "03 Other.mp3"}, false,
         3, 2, 1, 0},
        {"nothing left of a name", {"123.mp3", "45 .mp3", "01 Intro.mp3", "cover.jpg"}, false,
         3, 1, 2, 0},
        {"new name taken by a file", {"01 Song.mp3", "Song.mp3", "cover.jpg"}, false, 2, 0, 1, 0},
        {"a folder holds the new name", {"01 Song.mp3", "Song.mp3/", "Song.mp3/02 Inner.mp3"},
         false, 2, 1, 0, 1},
        {"names with a newline, quotes, an ampersand and bytes that are no text",
         {"01 new\nline.mp3", "02 it's \"quoted\".mp3", "03 \xff\xfe bytes.mp3", "04 a&b.mp3",
          "dir\nwith newline/05 Deep.mp3", "06\n.mp3"},
         false, 6, 6, 0, 0},
        {"every file, in nested folders",
         {"A/01 One.jpg", "A/B/02 Two.m4a", "A/B/C/03 Three", "C/Four.txt", "99"}, true, 5, 3, 1,
         0},
        {"files named like a track, one whose new name is taken",
         {"01 Song.mp3", "01 Song.lrc", "02 Two.mp3", "02 Two.jpg", "Two.jpg"}, false, 2, 2, 0, 0, 2},
    };
    return cases;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewEqualsDryRunAndRenameNowDoesIt_data();
    void previewEqualsDryRunAndRenameNowDoesIt();
    void renameNowDecidesAfresh();
    void renameOptionsInThePreview();
    void summaryCountsTheDashesApart_data();
    void summaryCountsTheDashesApart();
    void musicOfOtherTypesIsPointedOut();
    void closingTouchesNothing_data();
    void closingTouchesNothing();
    void directoryDialogChecks_data();
    void directoryDialogChecks();
    void sortFilterAndOnlyChanges();
    void quitRequestClosesThePreview();
    void cancelWhilePlanning();
    void keyboardOnly();

private:
    std::string Results() const { return TestDir::ReadFile(m_cwd->path() + "/results.txt"); }

    std::unique_ptr<TestDir> m_cwd;
    std::unique_ptr<TestDir> m_tree;
    std::unique_ptr<TWndw> m_window;
    std::string m_oldCwd;
};

void TestPreview::initTestCase()
{
    RegisterResources();
    m_oldCwd = WorkingDirectory();
}

void TestPreview::init()
{
    FreshHome();
    m_cwd = std::make_unique<TestDir>();
    m_tree = std::make_unique<TestDir>();
    QCOMPARE(::chdir(m_cwd->path().c_str()), 0);
    job = JobState{};
    m_window = std::make_unique<TWndw>(nullptr, "PelRin");
    m_window->Show(SW_SHOW);
}

void TestPreview::cleanup()
{
    m_window.reset();
    QCOMPARE(::chdir(m_oldCwd.c_str()), 0);
    m_tree.reset();
    m_cwd.reset();
}

void TestPreview::previewEqualsDryRunAndRenameNowDoesIt_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < TreeCases().size(); ++i)
        QTest::newRow(TreeCases()[i].name) << static_cast<int>(i);
}

// The preview lists exactly the dry run's examinations, in its order, shows them readably and
// sums them up; the tree is untouched while it is open; "Rename Now" then renames what it said,
// asks what it said it would ask (each question skipped), and writes the lines that go with it.
void TestPreview::previewEqualsDryRunAndRenameNowDoesIt()
{
    QFETCH(int, index);
    const TreeCase& c = TreeCases()[static_cast<std::size_t>(index)];
    const std::string top = m_tree->path();
    m_tree->createAll(c.entries);
    const std::vector<std::string> before = m_tree->list();
    const std::array<bool, 4> typecode{c.allFiles, !c.allFiles, false, false};
    const std::vector<Examination> plan = DryRun(top, typecode);
    QCOMPARE(m_tree->list(), before);

    auto count = [&](std::initializer_list<Outcome> outcomes) {
        return static_cast<int>(std::count_if(plan.begin(), plan.end(), [&](const auto& e) {
            return std::find(outcomes.begin(), outcomes.end(), e.outcome) != outcomes.end();
        }));
    };
    const int followers = count({Outcome::kFollows});
    QCOMPARE(static_cast<int>(plan.size()) - followers, c.examined);
    QCOMPARE(followers, c.followers);
    QCOMPARE(count({Outcome::kRenamed}), c.renamed);
    QCOMPARE(count({Outcome::kAskedNoName, Outcome::kAskedTaken}), c.questions);
    QCOMPARE(count({Outcome::kNotRenamed}), c.notRenamed);

    std::vector<Examination> previewed;
    std::vector<QStringList> shown;
    QString summary;
    std::vector<std::string> treeWhileOpen;
    JobDriver driver;
    driver.window = m_window.get();
    driver.directory = ChooseTypes(top, {c.allFiles ? ID_TypeBox[0] : ID_TypeBox[1]});
    driver.preview = [&](QWidget& modal) {
        auto* preview = qobject_cast<PreviewDialog*>(&modal);
        if (!preview)
            return;
        previewed = RowsOf(preview->Rows());
        shown = Shown(preview->Model());
        summary = qobject_cast<QLabel*>(Control(modal, ID_PreviewSummary))->text();
        treeWhileOpen = m_tree->list();
        ClickControl(modal, ID_PreviewRenameNow);
    };
    driver.anyOtherAnswer = Click(IDOK);   // "Skip Renaming" is checked at opening
    QVERIFY(m_window->Dispatch(CM_PREVIEWJOB));
    QVERIFY(driver.unexpected.empty());

    QVERIFY2(FirstDifference(previewed, plan).empty(), FirstDifference(previewed, plan).c_str());
    QCOMPARE(treeWhileOpen, before);
    QString expectedSummary = QString("%1 files examined, %2 would be renamed, %3 would ask")
                                  .arg(c.examined).arg(c.renamed).arg(c.questions);
    if (c.notRenamed)
        expectedSummary += QString(", %1 would not be renamed").arg(c.notRenamed);
    if (c.followers)
        expectedSummary += QString(", %1 file%2 named like %3 track%4").arg(c.followers)
                               .arg(c.followers == 1 ? "" : "s").arg(c.followers == 1 ? "its" : "their")
                               .arg(c.followers == 1 ? "" : "s");
    QCOMPARE(summary, expectedSummary);

    // Every line in walk order, one line per name, with its folder; names that are text read as
    // that text, and no control character reaches the screen.
    QCOMPARE(shown.size(), plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const QStringList& line = shown[i];
        QCOMPARE(line.size(), 4);
        QCOMPARE(line[3], QString::fromStdString(WhatHappens(plan[i].outcome, plan[i].reason)));
        const std::string* bytes[] = {&plan[i].dir, &plan[i].name, &plan[i].newName};
        for (int col = 0; col < 3; ++col) {
            for (QChar ch : line[col])
                QVERIFY2(ch.unicode() >= 0x20, qPrintable(line[col]));
            const QString text = QString::fromUtf8(*bytes[col]);
            if (text.toUtf8().toStdString() == *bytes[col] &&
                std::none_of(text.begin(), text.end(), [](QChar ch) { return ch < u' '; }))
                QCOMPARE(line[col], text);
        }
    }
    if (std::string(c.name).starts_with("names with")) {
        // The hostile names: a newline shows as a mark the desktop fonts have, bytes that are no UTF-8 as U+FFFD.
        QStringList names;
        for (const QStringList& line : shown)
            names << line[1];
        QVERIFY2(names.contains(QString::fromUtf8("01 new\u21B5line.mp3")), qPrintable(names.join('|')));
        QVERIFY2(names.contains(QString::fromUtf8("02 it's \"quoted\".mp3")), qPrintable(names.join('|')));
        QVERIFY2(names.contains(QString::fromUtf8("04 a&b.mp3")), qPrintable(names.join('|')));
        QVERIFY2(std::any_of(names.begin(), names.end(), [](const QString& n) {
                     return n.startsWith("03 ") && n.contains(QChar(0xFFFD)) && n.endsWith(" bytes.mp3");
                 }),
                 qPrintable(names.join('|')));
    }

    // The job after "Rename Now": the preview's outcome on an untouched tree.
    std::set<std::string> asked;
    for (const JobDriver::Question& q : driver.questions)
        asked.insert(q.file);
    std::set<std::string> askRows;
    for (const Examination& e : plan) {
        if (e.outcome == Outcome::kAskedNoName || e.outcome == Outcome::kAskedTaken)
            askRows.insert(e.dir + "/" + e.name);
    }
    QCOMPARE(asked, askRows);
    QCOMPARE(driver.questions.size(), askRows.size());
    QCOMPARE(m_tree->list(), TreeAfter(before, top, plan));
    const std::string wrong = Unmatched(Results(), plan);
    QVERIFY2(wrong.empty(), wrong.c_str());
    QCOMPARE(m_window->StatusText[1]->GetText(), "Files renamed = " + std::to_string(c.renamed));
}

// The plan is no promise: "Rename Now" runs the job on the tree as it is then. A name that was
// free when the preview was made and is taken now is asked about.
void TestPreview::renameNowDecidesAfresh()
{
    m_tree->createAll({"01 Song.mp3", "02 Tune.mp3"});
    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
    QStringList whatBefore;
    driver.preview = [&](QWidget& modal) {
        auto* preview = qobject_cast<PreviewDialog*>(&modal);
        whatBefore = Column(preview->Model(), PlanModel::kWhat);
        m_tree->create("Song.mp3", "arrived meanwhile");
        ClickControl(modal, ID_PreviewRenameNow);
    };
    driver.anyOtherAnswer = Click(IDOK);
    m_window->Dispatch(CM_PREVIEWJOB);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(whatBefore, (QStringList{"renamed", "renamed"}));
    QCOMPARE(driver.questions.size(), std::size_t{1});
    QCOMPARE(driver.questions[0].file, *m_tree / "01 Song.mp3");
    QCOMPARE(m_tree->list(), (std::vector<std::string>{"01 Song.mp3", "Song.mp3", "Tune.mp3"}));
    QCOMPARE(m_tree->read("Song.mp3"), std::string("arrived meanwhile"));
}

// The preview reads the saved rename options: a title tag that keeps a file's name and a name
// that would be hidden say why, and with separators left the summary counts the names they begin
// and points to the options; the job run from it warns of the same names beginning with '-'.
void TestPreview::renameOptionsInThePreview()
{
    m_tree->createAll({"01. Seven.mp3", "02 - Two.mp3"});
    m_tree->create("99 Luftballons.mp3", fixtures::Id3v2File("99 Luftballons", 3));
    QVERIFY(WritePrivateProfileString(kSettingsSection, kRuleCodeKey, "01", kSettingsFileName));
    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
    std::set<QString> rows;
    QString summary;
    driver.preview = [&](QWidget& modal) {
        auto* preview = qobject_cast<PreviewDialog*>(&modal);
        const QStringList names = Column(preview->Model(), PlanModel::kName);
        const QStringList whats = Column(preview->Model(), PlanModel::kWhat);
        for (qsizetype i = 0; i < names.size(); ++i)
            rows.insert(names[i] + " | " + whats[i]);
        summary = qobject_cast<QLabel*>(Control(modal, ID_PreviewSummary))->text();
        ClickControl(modal, ID_PreviewRenameNow);
    };
    m_window->Dispatch(CM_PREVIEWJOB);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(rows, (std::set<QString>{"01. Seven.mp3 | not renamed: the new name would hide the file",
                                      "02 - Two.mp3 | renamed",
                                      "99 Luftballons.mp3 | was kept: its title is '99 Luftballons'"}));
    // The names that begin with '-' are counted apart, in the end note's words: that note counts
    // only those.
    QVERIFY2(summary.endsWith("\n2 new names would begin with '-', '.' or '_' left after the "
                              "number; of these, 1 new name would begin with '-', which most "
                              "commands read as an option. Options, Rename Options can remove "
                              "these separators too."),
             qPrintable(summary));
    // The job then warns of the same names with the same count.
    QVERIFY(m_window->EndNote());
    const QString note = qobject_cast<QLabel*>(Control(*m_window->EndNote(), ID_NoteText))->text();
    QVERIFY2(note.contains("\n1 new name begins with '-' ('- Two.mp3')"), qPrintable(note));
}

// The summary's line on separators left after the number counts the new names that begin with '-'
// apart, in the end note's words (which count only renames to such names), and says nothing when
// the rule removes separators.
void TestPreview::summaryCountsTheDashesApart_data()
{
    QTest::addColumn<QStringList>("newNames");  // of files renamed; "!" before one: not renamed
    QTest::addColumn<bool>("separators");
    QTest::addColumn<QString>("line");          // the summary's second line
    const QString options = " Options, Rename Options can remove these separators too.";
    QTest::newRow("only '-'") << QStringList{"- A.mp3", "- B.mp3", "C.mp3"} << false
        << "2 new names would begin with '-' left after the number, which most commands read as "
           "an option." + options;
    QTest::newRow("'-' among others") << QStringList{"- A.mp3", "_B.mp3", "!. C.mp3"} << false
        << "3 new names would begin with '-', '.' or '_' left after the number; of these, 1 new "
           "name would begin with '-', which most commands read as an option." + options;
    QTest::newRow("no '-'") << QStringList{"_B.mp3", "C.mp3"} << false
        << "1 new name would begin with '-', '.' or '_' left after the number;" + options;
    QTest::newRow("a '-' not given") << QStringList{"!- A.mp3", "_B.mp3"} << false
        << "2 new names would begin with '-', '.' or '_' left after the number;" + options;
    QTest::newRow("separators removed") << QStringList{"- A.mp3"} << true << QString();
}

void TestPreview::summaryCountsTheDashesApart()
{
    QFETCH(QStringList, newNames);
    QFETCH(bool, separators);
    QFETCH(QString, line);
    PlanRows rows;
    for (QString newName : newNames) {
        const bool refused = newName.startsWith('!');
        if (refused)
            newName.remove(0, 1);
        rows.Examined("/m", ("01 " + newName).toStdString(), newName.toStdString(),
                      refused ? Outcome::kNotRenamed : Outcome::kRenamed,
                      refused ? "the new name would hide the file" : "");
    }
    RuleOptions rule;
    rule.separators = separators;
    const QStringList lines = QString::fromStdString(PlanSummary(rows, rule)).split('\n');
    QCOMPARE(lines.value(1), line);
}

// A plan that finds none of the chosen types but other music says so under its counts.
void TestPreview::musicOfOtherTypesIsPointedOut()
{
    m_tree->createAll({"01 a.m4a", "02 b.M4A", "cover.jpg"});
    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
    QString summary;
    driver.preview = [&](QWidget& modal) {
        summary = qobject_cast<QLabel*>(Control(modal, ID_PreviewSummary))->text();
        ClickControl(modal, ID_PreviewClose);
    };
    m_window->Dispatch(CM_PREVIEWJOB);
    QVERIFY(driver.unexpected.empty());
    QVERIFY2(summary.endsWith("\nNo mp3 file was found; 2 m4a files were not examined (choose them in the "
                              "directory dialog, or Options, Rename Options for the other music types)."),
             qPrintable(summary));
}

void TestPreview::closingTouchesNothing_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Close") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

// Closing the preview renames nothing and writes no results file; the main window's status lines
// keep the counts they had (those of the last real job) while the preview is open and after it,
// the types are stored, and the Start button is still there.
void TestPreview::closingTouchesNothing()
{
    QFETCH(int, way);
    m_cwd->create("results.txt", "older results\n");
    m_tree->createAll({"01 Song.mp3", "Keep.mp3", "123.mp3", "sub/02 Deep.mp3"});
    const std::vector<std::string> before = m_tree->list();

    m_window->StatusText[0]->SetText("Files found\nincluding rechecks = 7");
    m_window->StatusText[1]->SetText("Files renamed = 5");
    JobDriver driver;
    driver.directory = ChooseTypes(m_tree->path(), {ID_TypeBox[1]});
    std::vector<std::string> treeWhileOpen;
    std::string status1, status2;
    driver.preview = [&](QWidget& modal) {
        treeWhileOpen = m_tree->list();
        status1 = m_window->StatusText[0]->GetText();
        status2 = m_window->StatusText[1]->GetText();
        if (way == 0)
            ClickControl(modal, ID_PreviewClose);
        else if (way == 1)
            PressKey(modal, Qt::Key_Escape);
        else
            CloseBox(modal);
    };
    m_window->Dispatch(CM_PREVIEWJOB);

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles, (std::vector<std::string>{kDirectoryTitle, "Preview"}));
    QCOMPARE(treeWhileOpen, before);
    QCOMPARE(m_tree->list(), before);
    QCOMPARE(Results(), std::string("older results\n"));
    for (const std::string& line : {status1, m_window->StatusText[0]->GetText()})
        QCOMPARE(line, std::string("Files found\nincluding rechecks = 7"));
    for (const std::string& line : {status2, m_window->StatusText[1]->GetText()})
        QCOMPARE(line, std::string("Files renamed = 5"));
    QVERIFY(m_window->Butt[0]->IsWindowVisible());
    std::string stored;
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "", stored, 100, kSettingsFileName);
    QCOMPARE(stored, std::string("0100"));
}

void TestPreview::directoryDialogChecks_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("tickMp3");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("no directory") << "" << true << "Entry Error" << "No Directory Entered";
    QTest::newRow("missing directory") << "TREE/missing" << true << "Entry Error"
                                       << "The Directory does not seem to exist!";
    QTest::newRow("no type") << "TREE" << false << "Missing information"
                             << "You have not selected the file type to be renamed";
}

// The preview begins with the Start command's dialog and its checks: a refused entry is told
// and the dialog stays; cancelled then, nothing is planned or shown.
void TestPreview::directoryDialogChecks()
{
    QFETCH(QString, entry);
    QFETCH(bool, tickMp3);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    m_tree->createAll({"01 Song.mp3"});
    m_window->StatusText[0]->SetText("earlier");
    std::string typed = entry.toStdString();
    if (entry.startsWith("TREE"))
        typed.replace(0, 4, m_tree->path());

    JobDriver driver;
    std::vector<ModalAction> steps;
    if (!typed.empty())
        steps.push_back(Type(102, typed));
    if (tickMp3)
        steps.push_back(Click(ID_TypeBox[1]));
    steps.push_back(Click(IDOK));
    steps.push_back(Click(IDCANCEL));
    driver.directory = Sequence(steps);
    m_window->Dispatch(CM_PREVIEWJOB);

    QCOMPARE(driver.titles, (std::vector<std::string>{kDirectoryTitle, caption.toStdString()}));
    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.boxes.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(driver.boxes[0].text), text);
    QCOMPARE(m_tree->list(), std::vector<std::string>{"01 Song.mp3"});
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("earlier"));
}

// A click on a column's header sorts by it (A-Z before a-z folded together), a second click
// turns the order round, a third gives back the walk's order; the current line stays with its
// file. The search box keeps the lines whose folder, names or outcome contain the typed text;
// "Only changes" hides the files that keep their names; both together narrow further.
void TestPreview::sortFilterAndOnlyChanges()
{
    m_tree->createAll({"b.mp3", "A.mp3", "03 c.mp3", "01 D.mp3", "sub/02 e.mp3", "123.mp3"});
    job.TopDir = m_tree->path();
    job.typecode = {false, true, false, false};
    PlanRows rows;
    PlanJob(job, &rows);
    QCOMPARE(rows.Size(), std::size_t{6});

    PreviewDialog preview(m_window->GetWidget(), rows);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QTableView& table = preview.Table();
    QHeaderView* header = table.horizontalHeader();
    PlanModel& model = preview.Model();
    auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    QStringList walkOrder;
    for (std::size_t i = 0; i < rows.Size(); ++i)
        walkOrder << QString::fromStdString(std::string(rows.At(i).name));
    QCOMPARE(Column(model, PlanModel::kName), walkOrder);

    // The current line: the file 03 c.mp3.
    const int cLine = static_cast<int>(walkOrder.indexOf("03 c.mp3"));
    table.setCurrentIndex(model.index(cLine, PlanModel::kName));

    clickHeader(PlanModel::kName);
    QCOMPARE(Column(model, PlanModel::kName),
             (QStringList{"01 D.mp3", "02 e.mp3", "03 c.mp3", "123.mp3", "A.mp3", "b.mp3"}));
    QCOMPARE(model.data(table.currentIndex()).toString(), QString("03 c.mp3"));
    clickHeader(PlanModel::kName);
    QCOMPARE(Column(model, PlanModel::kName),
             (QStringList{"b.mp3", "A.mp3", "123.mp3", "03 c.mp3", "02 e.mp3", "01 D.mp3"}));
    QCOMPARE(model.data(table.currentIndex()).toString(), QString("03 c.mp3"));
    clickHeader(PlanModel::kName);
    QCOMPARE(model.SortColumn(), -1);
    QCOMPARE(Column(model, PlanModel::kName), walkOrder);

    clickHeader(PlanModel::kNewName);
    QCOMPARE(Column(model, PlanModel::kNewName),
             (QStringList{"", "A.mp3", "b.mp3", "c.mp3", "D.mp3", "e.mp3"}));
    clickHeader(PlanModel::kWhat);
    QCOMPARE(Column(model, PlanModel::kWhat),
             (QStringList{"asks: no name left", "keeps its name", "keeps its name", "renamed",
                          "renamed", "renamed"}));
    clickHeader(PlanModel::kFolder);
    const QStringList folders = Column(model, PlanModel::kFolder);
    QCOMPARE(folders.last(), QString::fromStdString(*m_tree / "sub"));
    QCOMPARE(folders.count(QString::fromStdString(m_tree->path())), 5);

    auto* search = qobject_cast<QLineEdit*>(Control(preview, ID_PreviewSearch));
    auto* onlyChanges = qobject_cast<QCheckBox*>(Control(preview, ID_PreviewOnlyChanges));
    QVERIFY(search && onlyChanges);
    auto names = [&] {
        QStringList sorted = Column(model, PlanModel::kName);
        sorted.sort();
        return sorted;
    };
    QTest::keyClicks(search, "d.MP3");
    QCOMPARE(names(), QStringList{"01 D.mp3"});   // its new name D.mp3
    search->clear();
    QTest::keyClicks(search, "/SUB");
    QCOMPARE(names(), QStringList{"02 e.mp3"});   // its folder
    search->clear();
    QTest::keyClicks(search, "keeps");
    QCOMPARE(names(), (QStringList{"A.mp3", "b.mp3"}));   // what happens to them
    search->clear();
    QTest::keyClicks(search, "nothing like this");
    QCOMPARE(model.rowCount(), 0);
    search->clear();
    QCOMPARE(model.rowCount(), 6);

    QTest::mouseClick(onlyChanges, Qt::LeftButton);
    QVERIFY(onlyChanges->isChecked());
    QCOMPARE(names(), (QStringList{"01 D.mp3", "02 e.mp3", "03 c.mp3", "123.mp3"}));
    QTest::keyClicks(search, "keeps");
    QCOMPARE(model.rowCount(), 0);
    search->clear();
    QTest::keyClicks(search, "mp3");
    QCOMPARE(model.rowCount(), 4);
    QTest::mouseClick(onlyChanges, Qt::LeftButton);
    QCOMPARE(model.rowCount(), 6);
    preview.hide();
}

// A request to end the program closes the preview at once, and nothing is renamed. Run as the
// real program in a child process, since the request stays pending for the process.
void TestPreview::quitRequestClosesThePreview()
{
    m_tree->createAll({"01 Song.mp3", "02 Tune.mp3"});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigHome()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QString::fromStdString(m_cwd->path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--quit-child", QString::fromStdString(m_tree->path())});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString report = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QCOMPARE(report, QString("titles=Address of Parent Directory |Preview unexpected=0"));
    QCOMPARE(m_tree->list(), (std::vector<std::string>{"01 Song.mp3", "02 Tune.mp3"}));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(m_cwd->path() + "/results.txt")));
}

namespace {

// The child of quitRequestClosesThePreview: the real program, whose Preview Job command is given
// once the main loop runs. While the preview is open a timer posts the request to end the
// program; the preview must close by itself and the program end with 0.
int RunQuitChild(int argc, char** argv)
{
    const std::string tree = argv[2];
    QApplication application(argc, argv);
    JobDriver driver;
    driver.directory = ChooseTypes(tree, {ID_TypeBox[1]});
    // Left open, the preview would keep the program running until the parent gives up on it.
    driver.preview = [](QWidget&) { QTimer::singleShot(0, [] { PostQuitMessage(0); }); };
    QTimer::singleShot(0, [] {
        if (TApplication* app = TApplication::Current())
            app->GetMainWindow()->Dispatch(CM_PREVIEWJOB);
    });
    const int code = OwlMain(argc, argv);
    std::string titles;
    for (const std::string& title : driver.titles)
        titles += (titles.empty() ? "" : "|") + title;
    std::cout << "titles=" << titles << " unexpected=" << driver.unexpected.size() << std::endl;
    return code;
}

} // namespace

// A plan that takes a while shows its own progress window; its Cancel ends the plan: no preview,
// nothing renamed, and the main window's status lines keep what they said.
void TestPreview::cancelWhilePlanning()
{
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i)
        files.push_back("d" + std::to_string(i % 5) + "/0" + std::to_string(i) + " Song.mp3");
    m_tree->createAll(files);
    const std::vector<std::string> before = m_tree->list();
    m_window->StatusText[0]->SetText("earlier 1");
    m_window->StatusText[1]->SetText("earlier 2");
    PlanProgress::SetDelay(std::chrono::milliseconds(0));

    QString progressText;
    bool mainWindowBlocked = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == kPlanProgressTitle) {
                watch.stop();
                progressText = top->findChild<QLabel*>()->text();
                mainWindowBlocked = QApplication::activeModalWidget() == top;
                auto* cancel = top->findChild<QPushButton*>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
        }
    });
    JobDriver driver;
    driver.directory = Sequence({ChooseTypes(m_tree->path(), {ID_TypeBox[1]}),
                                 [&](QWidget&) { watch.start(); }});
    m_window->Dispatch(CM_PREVIEWJOB);
    watch.stop();
    PlanProgress::SetDelay(std::chrono::milliseconds(500));

    QVERIFY(driver.unexpected.empty());
    QCOMPARE(driver.titles, std::vector<std::string>{kDirectoryTitle});
    QVERIFY2(progressText.startsWith("Files found"), qPrintable(progressText));
    QVERIFY(mainWindowBlocked);
    QCOMPARE(m_tree->list(), before);
    QCOMPARE(m_window->StatusText[0]->GetText(), std::string("earlier 1"));
    QCOMPARE(m_window->StatusText[1]->GetText(), std::string("earlier 2"));
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!(top->isVisible() && top->windowTitle() == kPlanProgressTitle));
}

// Preview, "Rename Now" and Undo Last Job without a mouse: the menu by its Alt keys, the directory
// dialog by Tab and Space, the preview by Tab (which leaves the table), Home and End, and Return
// (which presses "Close", the default button, or "Rename Now" when it has the focus), the boxes
// of the undo by Return.
void TestPreview::keyboardOnly()
{
    const std::string top = m_tree->path();
    m_tree->createAll({"01 Song.mp3", "02 Tune.mp3", "03 Hymn.mp3"});
    QWidget& frame = *m_window->FrameWidget();
    std::vector<std::string> titles;
    std::vector<std::string> focusPath;   // the preview's focus after each Tab
    int homeRow = -1, endRow = -1;
    bool renameNow = false;              // the second preview: Rename Now
    std::string offered;                 // the entry of the second directory dialog
    auto name = [](QWidget* w) {
        return w ? std::to_string(ControlIdOf(*w)) : std::string("none");
    };
    SetModalStartHook([&](QWidget& modal) {
        titles.push_back(FromQString(modal.windowTitle()));
        FailIfStillOpen(modal);
        if (titles.back() == kDirectoryTitle) {
            if (!renameNow) {
                // Type the folder, Tab to "mp3 files", tick it, Tab on to "Preview" and press it.
                TypeText(modal, 102, top);
                for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab,
                                Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space})
                    PressKey(modal, key);
                return;
            }
            // The second time the folder and the type are offered as chosen before.
            offered = FromQString(qobject_cast<QLineEdit*>(Control(modal, 102))->text());
            for (int i = 0; i < 6; ++i)
                PressKey(modal, Qt::Key_Tab);
            PressKey(modal, Qt::Key_Space);
            return;
        }
        if (titles.back() == "Preview") {
            if (!renameNow) {
                // Search box, then "Only changes", the table, and out of it to "Rename Now".
                for (int i = 0; i < 3; ++i) {
                    if (i == 2) {
                        PressKey(modal, Qt::Key_End);
                        auto* table = qobject_cast<QTableView*>(modal.focusWidget());
                        endRow = table ? table->currentIndex().row() : -2;
                        PressKey(modal, Qt::Key_Home);
                        homeRow = table ? table->currentIndex().row() : -2;
                    }
                    PressKey(modal, Qt::Key_Tab);
                    focusPath.push_back(name(modal.focusWidget()));
                }
                // Back into the table: Return there presses "Close".
                PressKey(modal, Qt::Key_Backtab);
                PressKey(modal, Qt::Key_Return);
                renameNow = true;
                return;
            }
            // Tab to "Rename Now": Return presses it while it has the focus.
            for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return})
                PressKey(modal, key);
            return;
        }
        PressKey(modal, Qt::Key_Return);  // the boxes: Yes, then OK
    });
    auto menu = [&](Qt::Key letter) {
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup, letter);
    };
    menu(Qt::Key_V);   // Preview Job, closed by Return
    QCOMPARE(m_tree->list(), (std::vector<std::string>{"01 Song.mp3", "02 Tune.mp3", "03 Hymn.mp3"}));
    menu(Qt::Key_V);   // Preview Job, then Return on "Rename Now"
    const std::vector<std::string> renamed{"Hymn.mp3", "Song.mp3", "Tune.mp3"};
    QCOMPARE(m_tree->list(), renamed);
    menu(Qt::Key_U);   // Undo Last Job: Return on Yes; the end is told in the note
    SetModalStartHook({});

    QCOMPARE(focusPath, (std::vector<std::string>{std::to_string(ID_PreviewOnlyChanges),
                                                  std::to_string(ID_PreviewTable),
                                                  std::to_string(ID_PreviewRenameNow)}));
    QCOMPARE(endRow, 2);
    QCOMPARE(homeRow, 0);
    QCOMPARE(offered, top);
    const std::vector<std::string> expectedTitles{kDirectoryTitle, "Preview", kDirectoryTitle,
                                                  "Preview", "Undo Last Job"};
    QCOMPARE(titles, expectedTitles);
    QCOMPARE(m_tree->list(), (std::vector<std::string>{"01 Song.mp3", "02 Tune.mp3", "03 Hymn.mp3"}));
}

int main(int argc, char** argv)
{
    // The picture pause is skipped, which keeps the jobs quick.
    SetPicturePauseHookForTesting([](std::chrono::milliseconds) {});
    if (argc >= 3 && std::string(argv[1]) == "--quit-child")
        return RunQuitChild(argc, argv);
    QApplication application(argc, argv);
    TestPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview_gui.moc"

