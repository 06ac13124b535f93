// Many folders in flight: a job with several folder workers leaves the same tree, the same lines
// per folder in the same order and the same journal as the job with one; the questions and the
// listener's rows come on the job's thread only, one question at a time; a kill leaves every
// rename recorded and at most one rename per worker without its line, and the undo brings the
// tree back. A job takes a worker per processor only where the rule says so.

#include "engine/walk/facecalls.h"
#include "engine/walk/folderqueue.h"
#include "engine/walk/workercount.h"
#include "engine/journal/journal.h"
#include "engine/journal/journalreader.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/testdir.h"
#include "support/killedjob.h"
#include "engine/undo/undo.h"
#include "engine/undojournal.h"
#include "engine/walk/walkprogress.h"
#include "platform/os/fstypes.h"
#include "platform/os/renamenoreplace.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

constexpr int kWorkers = 4;

// Answers every question with a name made from the file's own name, so the answer does not depend
// on the order in which folders ask; notes a question asked off the job's thread or while another
// one is open.
class OneAtATimeQuestion final : public ConflictQuestion {
public:
    void Ask(JobState& state) override
    {
        if (std::this_thread::get_id() != m_jobThread)
            offThread = true;
        if (m_open.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::string name = state.globdir.substr(state.globdir.rfind('/') + 1);
        state.newname = "answered " + name.substr(0, name.size() - state.gext.size());
        state.ChangeName = true;
        ++asked;
        m_open.fetch_sub(1);
    }

    std::atomic<bool> offThread{false};
    std::atomic<bool> overlapped{false};
    int asked = 0;

private:
    const std::thread::id m_jobThread = std::this_thread::get_id();
    std::atomic<int> m_open{0};
};

// Notes a row heard off the job's thread.
class ThreadCheckingListener final : public OutcomeListener {
public:
    void Examined(std::string_view, std::string_view, std::string_view, Outcome,
                  std::string_view) override
    {
        offThread = offThread || std::this_thread::get_id() != m_jobThread;
        ++rows;
    }
    bool offThread = false;
    int rows = 0;

private:
    const std::thread::id m_jobThread = std::this_thread::get_id();
};

struct Tree {
    const char* label;
    std::function<void(const TestDir&)> make;
};

const Tree kTrees[] = {
    {"collisions and names that leave nothing",
     [](const TestDir& d) {
         for (const char* folder : {"A", "B", "C", "D", "E", "F"})
             d.createAll({std::string(folder) + "/01 Song.mp3", std::string(folder) + "/Song.mp3",
                          std::string(folder) + "/02 Other.mp3", std::string(folder) + "/03.mp3",
                          std::string(folder) + "/sub/04 Deeper.mp3"});
     }},
    {"deep",
     [](const TestDir& d) {
         std::string dir;
         for (int level = 0; level < 12; ++level) {
             dir += "level" + std::to_string(level) + "/";
             d.createAll({dir + "1 One.mp3", dir + "2 Two.MP3", dir + "note.txt"});
         }
     }},
    {"one huge folder with rechecks",
     [](const TestDir& d) {
         for (int i = 0; i < 2500; ++i)
             d.create("huge/" + std::to_string(i + 10) + " Title " + std::to_string(i) + ".mp3");
         d.createAll({"small/1 a.mp3", "small/2 b.mp3"});
     }},
    {"many folders",
     [](const TestDir& d) {
         for (int f = 0; f < 40; ++f) {
             for (int i = 0; i < 8; ++i)
                 d.create("f" + std::to_string(f) + "/" + std::to_string(i) + " T" +
                          std::to_string(i) + ".mp3");
         }
     }},
    {"more folders than may wait, each walked by the worker that met it",
     [](const TestDir& d) {
         for (int f = 0; f < 3 * static_cast<int>(FolderQueue::kMostWaiting); ++f)
             d.createAll({"a" + std::to_string(f) + "/1 One.mp3", "a" + std::to_string(f) + "/b/2 Two.mp3",
                          "a" + std::to_string(f) + "/Two.mp3"});
     }},
    {"a big folder beside many small ones, their folder lines interleaved in the journal",
     [](const TestDir& d) {
         for (int i = 0; i < 300; ++i)
             d.create("big/" + std::to_string(i + 10) + " Title " + std::to_string(i) + ".mp3");
         for (int f = 0; f < 80; ++f)
             d.createAll({"s" + std::to_string(f) + "/1 One.mp3", "s" + std::to_string(f) + "/2 Two.mp3"});
     }},
};

// What a job left: the tree, its lines grouped by folder, its journal's renames.
struct Left {
    std::vector<std::string> tree;
    std::map<std::string, std::vector<std::string>> linesByFolder;
    std::set<std::pair<std::string, std::string>> renames;
    std::string journal;
    int renamed = 0;
    int asked = 0;
};

UndoResult Undo(const std::string& path)
{
    Journal journal;
    journal.path = path;
    JobState state;
    return testing::UndoJournal(journal, nullptr, state);
}

// The folder a results line is about: its first name's directory.
std::string FolderOf(const std::string& line)
{
    const std::size_t end = line.find('\'', 1);
    const std::string name = line.substr(1, end - 1);
    return name.substr(0, name.rfind('/'));
}

// The results file behind an output that gives its workers no outputs of their own: every line
// goes through this one, under the faces lock.
class NoWorkerOutputs final : public ResultsOutput {
public:
    explicit NoWorkerOutputs(ResultsFile& file) : m_file(file) {}
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override
    {
        m_file.AddLine(kind, name, newName, reason);
    }
    bool Reserve(std::size_t bytes) override { return Passed(m_file.Reserve(bytes)); }
    bool Commit() override { return Passed(m_file.Commit()); }
    bool Flush() override { return Passed(m_file.Flush()); }

private:
    bool Passed(bool ok)
    {
        if (!ok && m_error.empty())
            m_error = m_file.Error();
        return ok;
    }
    ResultsFile& m_file;
};

// Where the workers' lines go: outputs of their own (the results file's), or the job's output.
enum class Lines { kWorkersOwn, kThroughTheJob };

Left RunJob(const TestDir& tree, const TestDir& jobs, int workers, bool* facesOnJobThread,
            Lines lines = Lines::kWorkersOwn)
{
    Left left;
    TestDir out;
    JobJournal journal;
    ResultsFile results;
    EXPECT_TRUE(journal.Create(jobs.path(), tree.path(), nullptr));
    EXPECT_TRUE(results.CreateAt(out / "results.txt", nullptr));
    NoWorkerOutputs throughTheJob(results);
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = lines == Lines::kWorkersOwn ? static_cast<ResultsOutput*>(&results) : &throughTheJob;
    OneAtATimeQuestion question;
    ThreadCheckingListener listener;
    Renamer renamer(state, question,
                    RenamerHooks{.recorder = &journal, .listener = &listener, .workers = workers});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path())) << renamer.Failure();
    EXPECT_TRUE(results.Close(nullptr));
    EXPECT_TRUE(journal.Close(nullptr));
    left.asked = question.asked;
    *facesOnJobThread = !question.offThread && !question.overlapped && !listener.offThread &&
                        listener.rows >= state.nexamined;
    left.tree = tree.list();
    left.renamed = state.nrenamed;
    const std::string text = TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = text.substr(start, end - start);
        left.linesByFolder[FolderOf(line)].push_back(line);
    }
    std::vector<JournalEntry> entries;
    std::string reason;
    EXPECT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    for (const JournalEntry& e : entries)
        left.renames.insert({e.oldPath.substr(tree.path().size()), e.newPath.substr(tree.path().size())});
    left.journal = journal.Path();
    return left;
}

TEST(FolderWorkers, ManyWorkersLeaveWhatOneWorkerLeaves)
{
    struct Case {
        const Tree& t;
        Lines lines;
    };
    const Case cases[] = {{kTrees[0], Lines::kWorkersOwn},    {kTrees[1], Lines::kWorkersOwn},
                          {kTrees[2], Lines::kWorkersOwn},    {kTrees[3], Lines::kWorkersOwn},
                          {kTrees[4], Lines::kWorkersOwn},    {kTrees[5], Lines::kWorkersOwn},
                          {kTrees[0], Lines::kThroughTheJob},
                          {kTrees[3], Lines::kThroughTheJob}};
    for (const auto& [t, lines] : cases) {
        SCOPED_TRACE(std::string(t.label) +
                     (lines == Lines::kWorkersOwn ? ", lines by the workers' own outputs"
                                                  : ", lines through the job's output"));
        TestDir one, many, jobs;
        t.make(one);
        t.make(many);
        const std::vector<std::string> before = many.list();
        bool oneOnThread = false;
        bool manyOnThread = false;
        const Left byOne = RunJob(one, jobs, 1, &oneOnThread);
        const Left byMany = RunJob(many, jobs, kWorkers, &manyOnThread, lines);
        EXPECT_TRUE(manyOnThread) << "a face was called off the job's thread or two questions overlapped";
        EXPECT_GT(byOne.renamed, 0);
        EXPECT_EQ(byMany.renamed, byOne.renamed);
        EXPECT_EQ(byMany.asked, byOne.asked);
        EXPECT_EQ(byMany.tree, byOne.tree);
        EXPECT_EQ(byMany.linesByFolder, byOne.linesByFolder);
        // The same records, apart from a refused rename whose "refused" mark could not follow its
        // record because another worker recorded in between: a record of a rename never made,
        // whose file is still at its old name or was renamed by a later record.
        for (const auto& record : byOne.renames)
            EXPECT_TRUE(byMany.renames.count(record)) << record.first << " -> " << record.second;
        for (const auto& [oldPath, newPath] : byMany.renames) {
            if (byOne.renames.count({oldPath, newPath}))
                continue;
            const bool stayed = std::find(byMany.tree.begin(), byMany.tree.end(), oldPath.substr(1)) !=
                                byMany.tree.end();
            const bool renamedLater = std::any_of(byOne.renames.begin(), byOne.renames.end(),
                                                  [&](const auto& r) { return r.first == oldPath; });
            EXPECT_TRUE(stayed || renamedLater) << oldPath << " -> " << newPath;
        }

        const UndoResult undone = Undo(byMany.journal);
        EXPECT_EQ(undone.refusal, "");
        EXPECT_EQ(undone.notRenamedBack, 0);
        EXPECT_EQ(many.list(), before);
    }
}

// The dry run (the preview's plan) with many workers: the same lines per folder as with one, the
// "would ask" lines in their places, and nothing renamed.
TEST(FolderWorkers, ADryRunPlansWhatOneWorkerPlans)
{
    TestDir tree;
    kTrees[0].make(tree);
    const std::vector<std::string> before = tree.list();
    std::map<std::string, std::vector<std::string>> byWorkers[2];
    int index = 0;
    for (const int workers : {1, kWorkers}) {
        TestDir out;
        ResultsFile results;
        ASSERT_TRUE(results.CreateAt(out / "results.txt", nullptr));
        JobState state;
        state.typecode = {false, true, false, false};
        state.fo = &results;
        PlannedRenames plan;
        WouldAskQuestion question;
        Renamer renamer(state, question, RenamerHooks{.target = &plan, .workers = workers});
        EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
        EXPECT_EQ(renamer.Questions(), 12);
        ASSERT_TRUE(results.Close(nullptr));
        const std::string text = TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = text.substr(start, end - start);
            byWorkers[index][FolderOf(line)].push_back(line);
        }
        ++index;
    }
    EXPECT_EQ(byWorkers[1], byWorkers[0]);
    EXPECT_EQ(byWorkers[0].at("{D}A").size(), 4u);
    EXPECT_EQ(tree.list(), before);
}

// The system's renames, each checking that the folder it renames in is counted as seen and not yet
// walked: a bar never runs ahead of the walk.
class ProgressCheckingRenames final : public RenameTarget {
public:
    explicit ProgressCheckingRenames(const WalkProgress& progress,
                                     std::shared_ptr<std::atomic<bool>> ahead = nullptr)
        : m_progress(progress),
          m_ahead(ahead ? std::move(ahead) : std::make_shared<std::atomic<bool>>(false))
    {
    }
    int Rename(int dirfd, const char* from, const char* to) override
    {
        // Done is read first: a worker may finish a folder between the two reads, never unsee one.
        const int done = m_progress.foldersDone.load();
        if (done >= m_progress.foldersSeen.load())
            *m_ahead = true;
        return m_system->Rename(dirfd, from, to);
    }
    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        return m_system->WhatHolds(dirfd, name);
    }
    std::unique_ptr<RenameTarget> ForWorker() override
    {
        return std::make_unique<ProgressCheckingRenames>(m_progress, m_ahead);
    }
    bool Ahead() const { return *m_ahead; }

private:
    const WalkProgress& m_progress;
    std::shared_ptr<std::atomic<bool>> m_ahead;
    std::unique_ptr<RenameTarget> m_system = NewSystemRenames();
};

// The walk's counts for a bar: at its end every folder met was walked (the top one included) and
// every examined file handed in, with one worker and with several; while it runs, no folder is
// counted done before it was seen.
TEST(FolderWorkers, TheProgressCountsEveryFolderAndEveryExaminedFile)
{
    for (const Tree* t : {&kTrees[0], &kTrees[2], &kTrees[4]}) {
        for (const int workers : {1, kWorkers}) {
            SCOPED_TRACE(std::string(t->label) + ", " + std::to_string(workers) + " workers");
            TestDir tree;
            t->make(tree);
            const std::vector<std::string> entries = tree.list();
            const int folders = 1 + static_cast<int>(std::count_if(
                                        entries.begin(), entries.end(),
                                        [](const std::string& e) { return e.back() == '/'; }));
            WalkProgress progress;
            ProgressCheckingRenames target(progress);
            JobState state;
            state.typecode = {false, true, false, false};
            SkipEveryQuestion skip;
            Renamer renamer(state, skip,
                            RenamerHooks{.target = &target, .workers = workers,
                                         .progress = &progress});
            EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
            EXPECT_GT(state.nrenamed, 0);
            EXPECT_FALSE(target.Ahead()) << "a folder was counted done while files were renamed in it";
            EXPECT_EQ(progress.foldersSeen.load(), folders);
            EXPECT_EQ(progress.foldersDone.load(), folders);
            EXPECT_EQ(progress.filesExamined.load(), state.nexamined);
        }
    }
}

// What a walk on one worker did, seen from the job's thread: its rows and questions in the order
// they came, its results, and whether a rename or a face was made off or on the job's thread.
struct OneWalker {
    std::vector<std::string> rows;
    std::vector<std::string> questions;
    std::string results;
    std::vector<std::string> tree;
    bool facesOffJobThread = false;
    bool renamedOffJobThread = false;
};

// The faces of a walk on one worker: they note its rows and questions in the order they come,
// and whether any came off the job's thread; every question is answered with a name.
class OrderedFaces final : public OutcomeListener, public ConflictQuestion {
public:
    OrderedFaces(OneWalker& seen, bool offThread, std::size_t top)
        : m_seen(seen), m_offThread(offThread), m_top(top)
    {
    }
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome, std::string_view) override
    {
        Note();
        m_seen.rows.push_back(std::string(dir.substr(m_top)) + " | " + std::string(name) +
                              " | " + std::string(newName));
    }
    void Ask(JobState& state) override
    {
        Note();
        m_seen.questions.push_back(state.globdir.substr(m_top));
        const std::string name = state.globdir.substr(state.globdir.rfind('/') + 1);
        state.newname = "answered " + name.substr(0, name.size() - state.gext.size());
        state.ChangeName = true;
    }
    bool WalksOffThisThread() const override { return m_offThread; }

private:
    void Note()
    {
        m_seen.facesOffJobThread =
            m_seen.facesOffJobThread || std::this_thread::get_id() != m_jobThread;
    }
    OneWalker& m_seen;
    const bool m_offThread;
    const std::size_t m_top;   // the length of the tree's path, taken off every path
    const std::thread::id m_jobThread = std::this_thread::get_id();
};
// The system's renames, noting one made off the job's thread; it serves one walker only, as a
// test's slow target does.
class ThreadNotingRenames final : public RenameTarget {
public:
    explicit ThreadNotingRenames(bool* offJobThread) : m_off(offJobThread) {}
    int Rename(int dirfd, const char* from, const char* to) override
    {
        *m_off = *m_off || std::this_thread::get_id() != m_jobThread;
        return m_system->Rename(dirfd, from, to);
    }
    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        return m_system->WhatHolds(dirfd, name);
    }

private:
    bool* m_off;
    const std::thread::id m_jobThread = std::this_thread::get_id();
    std::unique_ptr<RenameTarget> m_system = NewSystemRenames();
};


// Walks tree with one worker, as a window's job does (off the job's thread) or as pelrin-cli's does.
OneWalker WalkWithOneWorker(const TestDir& tree, bool walksOffThisThread)
{
    OneWalker seen;
    TestDir out;
    ResultsFile results;
    EXPECT_TRUE(results.CreateAt(out / "results.txt", nullptr));
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &results;
    OrderedFaces faces(seen, walksOffThisThread, tree.path().size());
    ThreadNotingRenames target(&seen.renamedOffJobThread);
    Renamer renamer(state, faces,
                    RenamerHooks{.target = &target, .listener = &faces, .workers = 1});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    EXPECT_TRUE(results.Close(nullptr));
    seen.results = TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
    seen.tree = tree.list();
    return seen;
}

// A listener that waits in its own events (a window's) has even a walk on one worker run on a
// thread of its own, through the job's own target; its rows, questions and results lines come in
// the order of the walk on the job's thread, and every face is still called on the job's thread.
TEST(FolderWorkers, AWalkOnOneWorkerOffTheJobsThreadKeepsTheOrderOfTheWalkOnIt)
{
    for (const Tree* t : {&kTrees[0], &kTrees[1], &kTrees[4]}) {
        SCOPED_TRACE(t->label);
        TestDir here, off;
        t->make(here);
        t->make(off);
        const OneWalker onThread = WalkWithOneWorker(here, false);
        const OneWalker offThread = WalkWithOneWorker(off, true);
        EXPECT_FALSE(onThread.renamedOffJobThread);
        EXPECT_TRUE(offThread.renamedOffJobThread) << "the walk ran on the job's thread";
        EXPECT_FALSE(offThread.facesOffJobThread) << "a face was called off the job's thread";
        EXPECT_FALSE(onThread.rows.empty());
        EXPECT_EQ(offThread.rows, onThread.rows);
        EXPECT_FALSE(onThread.questions.empty() && t == &kTrees[0]);
        EXPECT_EQ(offThread.questions, onThread.questions);
        EXPECT_EQ(offThread.results, onThread.results);
        EXPECT_EQ(offThread.tree, onThread.tree);
    }
}

// A fatal stop in one worker (here the journal, cut under the job) stops every worker before its
// next file; the job reports the worker's reason.
TEST(FolderWorkers, AStopInOneWorkerStopsThemAll)
{
    TestDir tree, jobs;
    kTrees[3].make(tree);
    JobJournal journal;
    ASSERT_TRUE(journal.Create(jobs.path(), tree.path(), nullptr));
    // The moves wait while the journal is cut, so that every move counted after the cut comes
    // after it.
    std::mutex cutting;
    int moves = 0;
    RenameTestHooks hooks;
    hooks.beforeMove = [&] {
        const std::lock_guard<std::mutex> lock(cutting);
        if (++moves == 20) {
            ASSERT_EQ(::truncate(journal.Path().c_str(), 0), 0);
        }
    };
    SetRenameTestHooks(hooks);
    JobState state;
    state.typecode = {false, true, false, false};
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.recorder = &journal, .workers = kWorkers});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    SetRenameTestHooks({});
    EXPECT_EQ(renamer.Failure(), kJournalCutText);
    // Each worker may finish the file in hand: its record was stored before the cut, or while the
    // cut was dropping its page.
    EXPECT_GE(state.nrenamed, 20);
    EXPECT_LE(state.nrenamed, 20 + kWorkers);
}

// The system's renames, each refused one answered late: after the other workers have made 40
// renames since, or after 100 ms when they can't.
class LateRefusals final : public RenameTarget {
public:
    explicit LateRefusals(std::unique_ptr<RenameTarget> system,
                          std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0))
        : m_system(std::move(system)), m_made(std::move(made))
    {
    }
    void EnterDirectory(int dirfd, dev_t device) override { m_system->EnterDirectory(dirfd, device); }
    void LeaveDirectory() override { m_system->LeaveDirectory(); }
    int Rename(int dirfd, const char* from, const char* to) override
    {
        const int error = m_system->Rename(dirfd, from, to);
        if (error == 0) {
            ++*m_made;
            return 0;
        }
        const int before = m_made->load();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (m_made->load() < before + 40 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return error;
    }
    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        return m_system->WhatHolds(dirfd, name);
    }
    std::unique_ptr<RenameTarget> ForWorker() override
    {
        std::unique_ptr<RenameTarget> worker = m_system->ForWorker();
        return worker ? std::make_unique<LateRefusals>(std::move(worker), m_made) : nullptr;
    }

private:
    std::unique_ptr<RenameTarget> m_system;
    std::shared_ptr<std::atomic<int>> m_made;   // renames made by every worker
};

// A refusal that comes after many records of other workers still names its record among the
// ones a reader keeps in view: the journal reads and the undo brings every file back.
TEST(FolderWorkers, ALateRefusalStillNamesItsRecord)
{
    TestDir tree, jobs, out;
    for (int f = 0; f < 8; ++f) {
        const std::string folder = "f" + std::to_string(f) + "/";
        for (int i = 0; i < 100; ++i) {
            tree.create(folder + std::to_string(i + 10) + " Song " + std::to_string(i) + ".mp3");
            if (i % 50 == 0)
                tree.create(folder + "Song " + std::to_string(i) + ".mp3");   // taken
        }
    }
    const std::vector<std::string> before = tree.list();
    JobJournal journal;
    ResultsFile results;
    ASSERT_TRUE(journal.Create(jobs.path(), tree.path(), nullptr));
    ASSERT_TRUE(results.CreateAt(out / "results.txt", nullptr));
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &results;
    OneAtATimeQuestion question;
    LateRefusals target(NewSystemRenames());
    Renamer renamer(state, question,
                    RenamerHooks{.target = &target, .recorder = &journal, .workers = kWorkers});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path())) << renamer.Failure();
    EXPECT_TRUE(results.Close(nullptr));
    EXPECT_TRUE(journal.Close(nullptr));
    EXPECT_EQ(question.asked, 16);

    std::vector<JournalEntry> entries;
    std::string reason;
    EXPECT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    const UndoResult undone = Undo(journal.Path());
    EXPECT_EQ(undone.refusal, "");
    EXPECT_EQ(undone.notRenamedBack, 0);
    EXPECT_EQ(tree.list(), before);
}

// A question answered by a function of the test's.
class FunctionQuestion final : public ConflictQuestion {
public:
    explicit FunctionQuestion(std::function<void(JobState&)> answer) : m_answer(std::move(answer)) {}
    void Ask(JobState& state) override { m_answer(state); }

private:
    std::function<void(JobState&)> m_answer;
};

// Lines kept in a string, with no outputs of their own for the workers: every line goes through
// this one.
class SharedStringOutput final : public ResultsOutput {
public:
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        text += m_pending;
        m_pending.clear();
        return true;
    }
    std::string Text()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

    std::mutex mutex;
    std::string text;
};

// A question open in one folder holds up only the worker that asked it: while it waits, the other
// worker renames a whole folder, whose lines are kept until the answer and then written whole.
TEST(FolderWorkers, AnOpenQuestionHoldsUpOnlyItsOwnFolder)
{
    TestDir tree;
    // A name that leaves nothing: the question comes before any rename in its folder.
    tree.createAll({"ask/01.mp3"});
    constexpr int kOthers = 50;
    for (int i = 0; i < kOthers; ++i)
        tree.create("other/" + std::to_string(i + 10) + " Track " + std::to_string(i) + ".mp3");

    std::mutex mutex;
    std::condition_variable changed;
    bool asking = false;
    int moves = 0;
    const auto wait = [&](std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
        // Bounded so that a worker held up by the question fails the test instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(20), done);
    };
    RenameTestHooks hooks;
    // Every rename waits until the question is open, so that the other folder's renames happen
    // while it is.
    hooks.beforeMove = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(wait(lock, [&] { return asking; })) << "the question was never asked";
        ++moves;
        changed.notify_all();
    };
    SetRenameTestHooks(hooks);

    SharedStringOutput out;
    std::string linesDuringTheQuestion;
    bool otherFolderDone = false;
    FunctionQuestion question([&](JobState& state) {
        std::unique_lock<std::mutex> lock(mutex);
        asking = true;
        changed.notify_all();
        otherFolderDone = wait(lock, [&] { return moves == kOthers; });
        linesDuringTheQuestion = out.Text();
        state.newname = "Answered";
        state.ChangeName = true;
    });
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &out;
    Renamer renamer(state, question, RenamerHooks{.workers = 2});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    SetRenameTestHooks({});

    EXPECT_TRUE(otherFolderDone) << moves << " renames while the question was open";
    EXPECT_EQ(linesDuringTheQuestion.find("/other/"), std::string::npos) << linesDuringTheQuestion;
    const std::string text = out.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kOthers + 1) << text;
    for (int i = 0; i < kOthers; ++i) {
        const std::string line = "'" + tree / ("other/" + std::to_string(i + 10) + " Track " +
                                              std::to_string(i) + ".mp3") +
                                 "' is now '" + tree / ("other/Track " + std::to_string(i) + ".mp3") +
                                 "'\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(::access((tree / "ask/Answered.mp3").c_str(), F_OK), 0);
}

// The user's stop ends every worker after the file in hand.
TEST(FolderWorkers, TheUsersStopEndsEveryWorker)
{
    TestDir tree;
    kTrees[3].make(tree);
    JobStop stop;
    std::mutex stopping;
    int moves = 0;
    RenameTestHooks hooks;
    hooks.beforeMove = [&] {
        const std::lock_guard<std::mutex> lock(stopping);
        if (++moves == 10)
            stop.Request(StopCause::kUser);
    };
    SetRenameTestHooks(hooks);
    JobState state;
    state.typecode = {false, true, false, false};
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.stop = &stop, .workers = kWorkers});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    SetRenameTestHooks({});
    EXPECT_EQ(renamer.Why(), StopCause::kUser);
    EXPECT_EQ(renamer.Failure(), "");
    EXPECT_GE(state.nrenamed, 10);
    EXPECT_LE(state.nrenamed, 10 + kWorkers - 1);
}

// The queue holds at most kMostWaiting folders: the next one is refused, for the worker that met
// it to walk itself, and a folder taken makes room again.
TEST(FolderWorkers, TheQueueHoldsAtMostItsBoundOfFolders)
{
    FolderQueue queue;
    for (std::size_t i = 0; i < FolderQueue::kMostWaiting; ++i)
        EXPECT_TRUE(queue.Push(nullptr, "sub", "/top")) << i;
    EXPECT_FALSE(queue.Push(nullptr, "one too many", "/top"));
    const JobStop running;
    ASSERT_TRUE(queue.Pop(running).has_value());
    EXPECT_TRUE(queue.Push(nullptr, "sub", "/top"));
    EXPECT_FALSE(queue.Push(nullptr, "one too many", "/top"));
}

// Stopped by the user among the renames of one big folder and a small one: the files each worker
// had listed and not examined are the job's, added up from its workers.
TEST(FolderWorkers, AStoppedJobCountsTheFilesItsWorkersLeftNotExamined)
{
    TestDir tree;
    kTrees[2].make(tree);   // 2,500 files in one folder
    JobStop stop;
    std::atomic<int> moves = 0;
    RenameTestHooks hooks;
    hooks.beforeMove = [&] {
        if (++moves == 10)
            stop.Request(StopCause::kUser);
    };
    SetRenameTestHooks(hooks);
    JobState state;
    state.typecode = {false, true, false, false};
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.stop = &stop, .workers = kWorkers});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    SetRenameTestHooks({});
    EXPECT_EQ(renamer.Why(), StopCause::kUser);
    // The big folder's listing in hand holds hundreds of files not yet examined.
    EXPECT_GT(renamer.NotExamined(), 0);
    EXPECT_LE(renamer.NotExamined() + state.nexamined, 2502);
}

// An output whose workers have outputs of their own, which take every reservation (as standard
// output does: no room can be set aside on a pipe) and fail every write after the first few.
class WritesFailAfter final : public ResultsOutput {
public:
    explicit WritesFailAfter(int writes) : m_left(std::make_shared<std::atomic<int>>(writes)) {}
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override
    {
        if (m_pending.empty())
            return !Failed();
        m_pending.clear();
        return --*m_left >= 0 || Fail(EIO);
    }
    std::unique_ptr<ResultsOutput> ForWorker() override
    {
        return std::unique_ptr<ResultsOutput>(new WritesFailAfter(m_left));
    }

private:
    explicit WritesFailAfter(std::shared_ptr<std::atomic<int>> left) : m_left(std::move(left)) {}
    std::shared_ptr<std::atomic<int>> m_left;
};

// Each worker writes its lines to an output of its own; once a line can't be written, the worker
// stops before its next rename and the job with it: no worker goes on renaming files whose lines
// are lost.
TEST(FolderWorkers, AWorkerWhoseLinesCannotBeWrittenStopsTheJob)
{
    TestDir tree;
    kTrees[3].make(tree);   // 320 files in 40 folders
    WritesFailAfter output(10);
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &output;
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.workers = kWorkers});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    state.fo = nullptr;
    EXPECT_EQ(renamer.Why(), StopCause::kFailure);
    EXPECT_EQ(renamer.Failure(), std::strerror(EIO));
    // The renames whose lines were written, the one that failed, and at most one in flight per
    // other worker.
    EXPECT_LE(state.nrenamed, 11 + kWorkers - 1);
}

// Two folder workers whose journal is cut to nothing by another program at a placed rename (the
// 30th, through the rename hook): the next record of each fails, both stop with the cut's text
// (copied from the journal's error under the recorder's lock while the other worker may be
// failing too; run under ThreadSanitizer), every rename made has its results line, and what is
// left of the journal names every rename made: the records left and the count of the lost ones.
TEST(FolderWorkers, TwoWorkersWhoseJournalIsCutStopWithEveryRenameAccountedFor)
{
    TestDir tree, jobs, out;
    for (const char* folder : {"a", "b"}) {
        for (int i = 0; i < 200; ++i)
            tree.create(std::string(folder) + "/" + std::to_string(i + 10) + " T" + std::to_string(i) + ".mp3");
    }
    JobJournal journal;
    ResultsFile results;
    std::string reason;
    ASSERT_TRUE(journal.Create(jobs.path(), tree.path(), &reason)) << reason;
    ASSERT_TRUE(results.CreateAt(out / "results.txt", &reason)) << reason;
    std::atomic<int> moves = 0;
    RenameTestHooks hooks;
    hooks.beforeMove = [&] {
        if (++moves == 30) {
            ASSERT_EQ(::truncate(journal.Path().c_str(), 0), 0);
        }
    };
    SetRenameTestHooks(hooks);
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &results;
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.recorder = &journal, .workers = 2});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    SetRenameTestHooks({});
    state.fo = nullptr;
    EXPECT_EQ(renamer.Why(), StopCause::kFailure);
    EXPECT_EQ(renamer.Failure(), kJournalCutText);
    EXPECT_GE(state.nrenamed, 30);
    EXPECT_LT(state.nrenamed, 400);
    EXPECT_FALSE(journal.Close(&reason));
    EXPECT_EQ(reason, kJournalCutText);
    ASSERT_TRUE(results.Close(&reason)) << reason;

    const std::string text = TestDir::ReadFile(out / "results.txt");
    int lines = 0;
    for (std::size_t at = text.find("' is now '"); at != std::string::npos; at = text.find("' is now '", at + 1))
        ++lines;
    EXPECT_EQ(lines, state.nrenamed);
    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.records + read.lost, static_cast<std::uint64_t>(state.nrenamed));
}

// The job's journal behind a recorder that fails every record once armed, with a new text each
// time (as the journal sets its error text anew at each failing record). Its own state is
// unguarded, as the journal's: the job's recorder lock must guard it.
class FailingRecorder final : public RenameRecorder {
public:
    explicit FailingRecorder(RenameRecorder& journal) : m_journal(journal) {}
    bool Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                ino_t inode) override
    {
        if (!armed.load())
            return m_journal.Record(oldPath, newPath, device, inode);
        ++failures;
        m_error = "the journal could not be written at failure " + std::to_string(failures);
        return false;
    }
    void Refused() override { m_journal.Refused(); }
    void Renamed() override { m_journal.Renamed(); }
    std::uint64_t LastRecordPlace() const override { return m_journal.LastRecordPlace(); }
    void RefusedAt(std::uint64_t place) override { m_journal.RefusedAt(place); }
    std::string Error() const override { return m_error; }

    std::atomic<bool> armed{false};
    int failures = 0;

private:
    RenameRecorder& m_journal;
    std::string m_error;
};

// Workers' outputs of their own that take every line; once 30 reservations were made, the next
// reservation of each of two workers waits until both have come (between their look at the stop
// and their records), and then arms the recorder: both records fail, each in its worker.
class TwoWorkersMeet final : public ResultsOutput {
public:
    explicit TwoWorkersMeet(FailingRecorder& recorder) : m_shared(std::make_shared<Shared>(recorder)) {}
    bool Reserve(std::size_t) override
    {
        Shared& s = *m_shared;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (++s.reserves <= 30 || s.met)
            return true;
        s.waiting.insert(std::this_thread::get_id());
        if (s.waiting.size() == 2) {
            s.met = true;
            s.recorder.armed = true;
            s.changed.notify_all();
        }
        // A safety net only: both workers are in the middle of their folders of 200 files.
        EXPECT_TRUE(s.changed.wait_for(lock, std::chrono::seconds(30), [&] { return s.met; }))
            << "the second worker never came";
        return true;
    }
    bool Commit() override
    {
        m_pending.clear();
        return true;
    }
    std::unique_ptr<ResultsOutput> ForWorker() override
    {
        return std::unique_ptr<ResultsOutput>(new TwoWorkersMeet(m_shared));
    }

private:
    struct Shared {
        explicit Shared(FailingRecorder& r) : recorder(r) {}
        FailingRecorder& recorder;
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::thread::id> waiting;
        int reserves = 0;
        bool met = false;
    };
    explicit TwoWorkersMeet(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

// Two folder workers whose journal fails at the same placed record: each worker's record fails
// and each copies the recorder's error text while the other may be setting it anew (the copy is
// made under the recorder's lock; run under ThreadSanitizer). The job stops with the first text.
TEST(FolderWorkers, TwoWorkersWhoseJournalFailsAtOnceEachStopWithItsText)
{
    TestDir tree, jobs;
    for (const char* folder : {"a", "b"}) {
        for (int i = 0; i < 200; ++i)
            tree.create(std::string(folder) + "/" + std::to_string(i + 10) + " T" + std::to_string(i) + ".mp3");
    }
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(jobs.path(), tree.path(), &reason)) << reason;
    FailingRecorder recorder(journal);
    TwoWorkersMeet output(recorder);
    JobState state;
    state.typecode = {false, true, false, false};
    state.fo = &output;
    OneAtATimeQuestion question;
    Renamer renamer(state, question, RenamerHooks{.recorder = &recorder, .workers = 2});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    state.fo = nullptr;
    EXPECT_EQ(recorder.failures, 2);
    EXPECT_EQ(renamer.Why(), StopCause::kFailure);
    EXPECT_EQ(renamer.Failure().rfind("the journal could not be written at failure ", 0), 0u)
        << renamer.Failure();
    EXPECT_EQ(state.nrenamed, 30);
    EXPECT_TRUE(journal.Close(&reason)) << reason;
    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.records, 30u);
}

// Killed among the renames (the child stops every worker at its next rename once the n-th is
// reached, tells the parent, and is killed then): every renamed file has its journal record, at
// most one rename per worker lacks its results line, and the undo brings the tree back.
TEST(FolderWorkers, AKilledJobLacksAtMostOneLinePerWorkerAndIsUndone)
{
    // The journal's own rename into place is the first.
    for (const int n : {3, 101, 301}) {
        SCOPED_TRACE("killed at rename " + std::to_string(n));
        TestDir tree, jobs, out;
        kTrees[3].make(tree);
        const std::vector<std::string> before = tree.list();
        const bool killed = testing::RunAndKillBeforeRename(n, [&] {
            JobJournal journal;
            ResultsFile results;
            if (!journal.Create(jobs.path(), tree.path(), nullptr) ||
                !results.CreateAt(out / "results.txt", nullptr))
                ::_exit(1);
            JobState state;
            state.typecode = {false, true, false, false};
            state.fo = &results;
            OneAtATimeQuestion question;
            Renamer renamer(state, question, RenamerHooks{.recorder = &journal, .workers = kWorkers});
            renamer.ScanDirectoryTree(tree.path());
        });
        ASSERT_TRUE(killed);

        std::set<std::string> renamed;
        for (const std::string& entry : tree.list()) {
            if (entry.back() != '/' && entry[entry.rfind('/') + 1] == 'T')
                renamed.insert(tree / entry);
        }
        // The renames of files before the n-th, less at most one in flight per other worker.
        EXPECT_LE(static_cast<int>(renamed.size()), n - 2);
        EXPECT_GE(static_cast<int>(renamed.size()), n - 2 - (kWorkers - 1));
        std::vector<std::string> journals;
        for (const std::string& name : jobs.list())
            if (name[0] != '.')
                journals.push_back(jobs / name);
        ASSERT_EQ(journals.size(), 1u);
        std::vector<JournalEntry> entries;
        std::string reason;
        ASSERT_TRUE(ReadJournalEntries(journals[0], &entries, &reason)) << reason;
        std::set<std::string> recorded;
        for (const JournalEntry& e : entries)
            recorded.insert(e.newPath);
        const std::string text = TestDir::ReadFile(out / "results.txt");
        int withoutLine = 0;
        for (const std::string& path : renamed) {
            EXPECT_TRUE(recorded.count(path)) << path << " was renamed without a record";
            withoutLine += text.find("' is now '" + path + "'\n") == std::string::npos;
        }
        EXPECT_LE(withoutLine, kWorkers);

        const UndoResult undone = Undo(journals[0]);
        EXPECT_EQ(undone.refusal, "");
        EXPECT_EQ(tree.list(), before);
    }
}

TEST(FolderWorkers, AJobTakesAWorkerPerProcessorOnlyOnALocalDiskThatRenamesFoldersAtOnce)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
    const int processors = std::clamp(CPU_COUNT(&cpus), 1, 4);
    struct Case {
        const char* label;
        unsigned long type;
        int job;    // JobFolderWorkersOn
        int undo;   // FolderWorkersOn
    };
    const Case cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, processors, 1}, {"XFS", XFS_SUPER_MAGIC, processors, 1},
        {"tmpfs", TMPFS_MAGIC, processors, 1},     {"FUSE", fstype::kFuse, 16, 16},
        {"NFS", NFS_SUPER_MAGIC, 16, 16},          {"FAT", MSDOS_SUPER_MAGIC, 1, 1},
        {"ISO 9660", ISOFS_SUPER_MAGIC, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(JobFolderWorkersOn(c.type), c.job);
        EXPECT_EQ(FolderWorkersOn(c.type), c.undo);
    }
}

TEST(FolderWorkers, PelrinFolderWorkersCountsOnlyAsAWholeNumberFromOneTo64)
{
    struct Case {
        const char* text;
        int workers;
    };
    const Case cases[] = {{"1", 1},  {"3", 3},  {"64", 64}, {"", 0},   {"0", 0},  {"65", 0},
                          {"-2", 0}, {"2x", 0}, {" 2", 0},  {"x", 0}, {"99999999999", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::setenv("PELRIN_FOLDER_WORKERS", c.text, 1);
        EXPECT_EQ(ChosenFolderWorkers(), c.workers);
    }
    ::unsetenv("PELRIN_FOLDER_WORKERS");
    EXPECT_EQ(ChosenFolderWorkers(), 0);
}

} // namespace
} // namespace pelrin
