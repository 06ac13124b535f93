// The undo in folder workers (forced here on a local drive) against the undo with one: the same
// final tree, the same counts, the same lines per folder in the same order, the same changed files
// asked about and the same records kept, newest first; a stop or results that can't be written
// stop every worker, and what was not taken back is taken back by the next undo.

#include "engine/journal/journalreader.h"
#include "engine/journaltext.h"
#include "engine/results/resultsoutput.h"
#include "engine/testdir.h"
#include "engine/undo/undo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::JournalText;
using testing::TestDir;

constexpr int kWorkers = 4;

// Keeps the results in a string, as a results file would write them; notes a call made off the
// thread that made it; can set a stop after a number of commits or refuse every reserve after a
// number of them.
class StringOutput final : public ResultsOutput {
public:
    bool Reserve(std::size_t) override
    {
        Note();
        if (failAfterReserves >= 0 && m_reserves++ >= failAfterReserves)
            return Fail(ENOSPC);
        return true;
    }
    bool Commit() override
    {
        Note();
        text += m_pending;
        m_pending.clear();
        if (stop && ++m_commits == stopAfterCommits)
            stop->Request(StopCause::kUser);
        return true;
    }
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override
    {
        Note();
        ResultsOutput::AddLine(kind, name, newName, reason);
    }

    std::string text;
    bool offThread = false;
    JobStop* stop = nullptr;
    int stopAfterCommits = 0;
    int failAfterReserves = -1;

private:
    void Note() { offThread = offThread || std::this_thread::get_id() != m_thread; }

    const std::thread::id m_thread = std::this_thread::get_id();
    int m_commits = 0;
    int m_reserves = 0;
};

// Notes a status line shown off the undo's thread.
class ThreadCheckingLine final : public StatusLine {
public:
    void SetText(const std::string&) override
    {
        offThread = offThread || std::this_thread::get_id() != m_thread;
    }
    bool offThread = false;

private:
    const std::thread::id m_thread = std::this_thread::get_id();
};

// Birth times hidden, so that a file changed after its rename is told by its change time on
// any file system.
struct HiddenBirthTimes {
    HiddenBirthTimes() { HideBirthTimes(true); }
    ~HiddenBirthTimes() { HideBirthTimes(false); }
};

// A job made by hand: the tree's files renamed with their records, in a journal that started an
// hour ago, so that a record before an At() line (the rename's second, now) reads as the
// record of a file changed after the job.
class Job {
public:
    explicit Job(const TestDir& tree)
        : m_tree(tree), m_text(tree.path(), Stat(tree.path()).st_dev, Stat(tree.path()).st_ino, HourAgo())
    {
    }

    void Rename(const std::string& from, const std::string& to)
    {
        const struct stat st = Stat(m_tree / from);
        m_text.Rename(st.st_dev, st.st_ino, m_tree / from, m_tree / to);
        ASSERT_EQ(::rename((m_tree / from).c_str(), (m_tree / to).c_str()), 0);
    }
    void RenamedNow() { m_text.At(testing::NowTime().tv_sec); }
    // Renames "01 NAME" to "NAME" in each folder, the folders taken in turn file by file, so
    // that their records alternate in the journal.
    void RenameAcross(const std::vector<std::string>& folders, const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            for (const std::string& folder : folders)
                Rename(folder + "/01 " + name, folder + "/" + name);
    }
    std::string Write(const TestDir& jobs) const
    {
        const std::string path = jobs / "20261212T000000.000000-1.journal";
        m_text.WriteTo(path);
        return path;
    }

private:
    static struct stat Stat(const std::string& path)
    {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }
    static timespec HourAgo()
    {
        timespec start = testing::NowTime();
        start.tv_sec -= 3600;
        return start;
    }

    const TestDir& m_tree;
    JournalText m_text;
};

struct Row {
    const char* label;
    std::function<void(const TestDir&, Job&)> make;   // the tree, the job and what came after it
    bool changedYes = false;                           // the answer about changed files
};

const std::vector<std::string> kFolders = {"A", "B", "C", "D", "E", "F", "G"};
const std::vector<std::string> kNames = {"x.mp3", "y.mp3", "z.mp3"};

void MakeFolders(const TestDir& tree, Job& job)
{
    for (const std::string& folder : kFolders)
        for (const std::string& name : kNames)
            tree.create(folder + "/01 " + name, folder + name);
    job.RenamedNow();
    job.RenameAcross(kFolders, kNames);
}

const Row kRows[] = {
    {"several folders, their records alternating", MakeFolders},
    {"a chain within one folder, other folders' records between its links",
     [](const TestDir& tree, Job& job) {
         MakeFolders(tree, job);
         tree.createAll({"C/a", "C/c", "C/e", "A/01 w.mp3", "B/01 w.mp3", "D/01 v.mp3", "E/01 v.mp3",
                         "F/01 v.mp3"});
         job.Rename("C/a", "C/b");   // frees "a" ...
         job.RenameAcross({"A", "B"}, {"w.mp3"});
         job.Rename("C/c", "C/a");   // ... which is taken again, freeing "c" ...
         job.RenameAcross({"D", "E", "F"}, {"v.mp3"});
         job.Rename("C/e", "C/c");   // ... taken again too
     }},
    {"a file changed after the job, left as it is",
     [](const TestDir& tree, Job& job) {
         tree.create("B/01 old.mp3");
         job.Rename("B/01 old.mp3", "B/old.mp3");   // before the rename's second: changed since
         MakeFolders(tree, job);
     }},
    {"a file changed after the job, given its old name too",
     [](const TestDir& tree, Job& job) {
         tree.createAll({"B/01 old.mp3", "E/01 old.mp3"});
         job.Rename("B/01 old.mp3", "B/old.mp3");
         job.Rename("E/01 old.mp3", "E/old.mp3");
         MakeFolders(tree, job);
     },
     true},
    {"files gone and an old name taken",
     [](const TestDir& tree, Job& job) {
         MakeFolders(tree, job);
         ASSERT_EQ(::unlink((tree / "D/y.mp3").c_str()), 0);
         ASSERT_EQ(::unlink((tree / "G/x.mp3").c_str()), 0);
         tree.create("F/01 z.mp3", "another");
     }},
};

// What an undo left, with the tree's folder written as "{T}".
struct Left {
    std::vector<std::string> tree;
    int renamedBack = 0;
    int notRenamedBack = 0;
    bool partly = false;
    int passedOver = 0;
    bool nothingTakenBack = false;
    std::map<std::string, std::vector<std::string>> linesByFolder;
    std::vector<std::string> asked;       // the changed files the user was asked about
    std::vector<std::string> keepLines;   // the journal's marks
    bool offThread = false;
};

std::string Placeheld(std::string text, const std::string& tree)
{
    for (std::size_t at = text.find(tree); at != std::string::npos; at = text.find(tree, at))
        text.replace(at, tree.size(), "{T}");
    return text;
}

// The folder a results line is about: its first name's directory.
std::string FolderOf(const std::string& line)
{
    const std::string name = line.substr(1, line.find('\'', 1) - 1);
    return name.substr(0, name.rfind('/'));
}

std::vector<std::string> KeepLines(const std::string& journal)
{
    std::vector<std::string> keep;
    const std::string text = TestDir::ReadFile(journal);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        // Keep lines whole; the closing mark by its kind (its time differs from undo to undo).
        if (line.starts_with("keep "))
            keep.push_back(line);
        else if (line.starts_with("partly ") || line.starts_with("undone "))
            keep.push_back(line.substr(0, line.find(' ')));
    }
    return keep;
}

Left UndoWith(int workers, const Row& row)
{
    TestDir tree, jobs;
    Job job(tree);
    row.make(tree, job);
    const std::string path = job.Write(jobs);

    Left left;
    StringOutput out;
    ThreadCheckingLine line1, line2;
    JobState state;
    state.SBox = {&line1, &line2};
    JournalUndo undo;
    undo.UseWorkers(workers);
    EXPECT_TRUE(undo.Prepare(path)) << undo.Refusal();
    undo.AskAboutChanged([&](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            left.asked.push_back(Placeheld(name, tree.path()));
        return row.changedYes;
    });
    const UndoResult result = undo.Run(&out, state);
    EXPECT_EQ(result.stopReason, "");
    EXPECT_EQ(state.nrenamed, result.renamedBack);
    left.tree = tree.list();
    left.renamedBack = result.renamedBack;
    left.notRenamedBack = result.notRenamedBack;
    left.partly = result.partly;
    left.passedOver = result.passedOver;
    left.nothingTakenBack = result.nothingTakenBack;
    const std::string text = Placeheld(out.text, tree.path());
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        left.linesByFolder[FolderOf(line)].push_back(line);
    }
    left.keepLines = KeepLines(path);
    left.offThread = out.offThread || line1.offThread || line2.offThread;
    return left;
}

TEST(UndoInFolders, ManyWorkersLeaveWhatOneWorkerLeaves)
{
    const HiddenBirthTimes hidden;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        const Left byOne = UndoWith(1, row);
        const Left byMany = UndoWith(kWorkers, row);
        EXPECT_GT(byOne.renamedBack, 0);
        EXPECT_EQ(byMany.tree, byOne.tree);
        EXPECT_EQ(byMany.renamedBack, byOne.renamedBack);
        EXPECT_EQ(byMany.notRenamedBack, byOne.notRenamedBack);
        EXPECT_EQ(byMany.partly, byOne.partly);
        EXPECT_EQ(byMany.linesByFolder, byOne.linesByFolder);
        // Newest first as with one worker, though the workers finish in another order.
        EXPECT_EQ(byMany.asked, byOne.asked);
        EXPECT_EQ(byMany.keepLines, byOne.keepLines);
        EXPECT_FALSE(byMany.offThread) << "a results call or a status line off the undo's thread";
    }
}

// Every file of the job under its old name again (renamed back by hand, or a copy of the folders):
// the workers' passed-over records are summed up, nothing is taken back and the journal gets no
// mark, so that the job stays offered.
TEST(UndoInFolders, ManyWorkersThatTakeNothingBackLeaveTheJobOffered)
{
    const Row row{"every file under its old name", [](const TestDir& tree, Job& job) {
                      MakeFolders(tree, job);
                      for (const std::string& folder : kFolders)
                          for (const std::string& name : kNames)
                              ASSERT_EQ(::rename((tree / (folder + "/" + name)).c_str(),
                                                 (tree / (folder + "/01 " + name)).c_str()),
                                        0);
                  }};
    for (const int workers : {1, kWorkers}) {
        SCOPED_TRACE(workers);
        const Left left = UndoWith(workers, row);
        EXPECT_EQ(left.renamedBack, 0);
        EXPECT_EQ(left.passedOver, static_cast<int>(kFolders.size() * kNames.size()));
        EXPECT_TRUE(left.nothingTakenBack);
        EXPECT_EQ(left.keepLines, std::vector<std::string>{});
    }
}

// Both ways an undo stops before its end, with the folders' records spread over the workers: the
// user's stop (set after a few lines) and results that can't be written. Every worker stops; no
// record is lost: the next undo takes back everything the stopped one did not.
TEST(UndoInFolders, AStopEndsEveryWorkerAndTheNextUndoFinishes)
{
    const HiddenBirthTimes hidden;   // the journal started an hour ago, before the files
    enum class How { kUserStop, kResultsFail };
    for (const How how : {How::kUserStop, How::kResultsFail}) {
        SCOPED_TRACE(how == How::kUserStop ? "the user's stop" : "results that can't be written");
        TestDir tree, jobs;
        std::vector<std::string> folders;
        for (int f = 0; f < 12; ++f)
            folders.push_back("f" + std::to_string(f));
        // More records than the workers' lanes hold, so that the reader waits for room when
        // the workers stop.
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i)
            names.push_back("t" + std::to_string(i) + ".mp3");
        for (const std::string& folder : folders)
            for (const std::string& name : names)
                tree.create(folder + "/01 " + name);
        const std::vector<std::string> before = tree.list();
        Job job(tree);
        job.RenamedNow();
        job.RenameAcross(folders, names);
        const std::string path = job.Write(jobs);
        const int records = static_cast<int>(folders.size() * names.size());

        JobStop stop;
        StringOutput out;
        if (how == How::kUserStop) {
            out.stop = &stop;
            out.stopAfterCommits = 3;
        } else {
            out.failAfterReserves = 3;
        }
        const UndoResult result = [&] {
            JobState state;
            JournalUndo undo;
            undo.UseWorkers(kWorkers);
            EXPECT_TRUE(undo.Prepare(path)) << undo.Refusal();
            return undo.Run(&out, state, &stop);
        }();
        EXPECT_FALSE(out.offThread);
        // Each worker ends the record in hand at most.
        EXPECT_GE(result.renamedBack, 3);
        EXPECT_LE(result.renamedBack, 3 + kWorkers);
        // Every file renamed back has its line.
        EXPECT_EQ(static_cast<int>(std::count(out.text.begin(), out.text.end(), '\n')), result.renamedBack);
        const Journal after = [&] {
            Journal journal;
            ReadJournal(path, &journal, nullptr);
            return journal;
        }();
        if (how == How::kUserStop) {
            EXPECT_TRUE(result.stopped);
            EXPECT_EQ(result.renamedBack + result.notLookedAt, records);
            EXPECT_EQ(after.state, JournalState::kPartlyUndone);
            EXPECT_EQ(static_cast<int>(after.records), result.notLookedAt);
        } else {
            EXPECT_NE(result.stopReason, "");
            EXPECT_EQ(after.state, JournalState::kOffered);   // no mark: offered as before
        }

        const UndoResult rest = [&] {
            JobState state;
            JournalUndo again;
            again.UseWorkers(kWorkers);
            EXPECT_TRUE(again.Prepare(path)) << again.Refusal();
            return again.Run(nullptr, state);
        }();
        EXPECT_EQ(rest.notRenamedBack, 0);
        EXPECT_EQ(result.renamedBack + rest.renamedBack, records);
        EXPECT_EQ(tree.list(), before);
        Journal done;
        ReadJournal(path, &done, nullptr);
        EXPECT_EQ(done.state, JournalState::kUndone);
    }
}

} // namespace
} // namespace pelrin
