// Undo against journals written by hand, as a job of either version writes them or as no job
// would: the checks refuse a bad journal whole, the job's folder must be there and be the same,
// renames go back newest first, a cut record and the writer's padding are not content, a partly
// undone job is offered again with what is left, a running job is never reached past, and a file
// born after the job is not taken for the job's.

#include "engine/journal/journal.h"
#include "engine/journal/journalreader.h"
#include "engine/results/resultsfile.h"
#include "engine/journaltext.h"
#include "engine/testdir.h"
#include "engine/undo/undo.h"
#include "engine/undo/undoflow.h"
#include "engine/undojournal.h"
#include "engine/volumejournal.h"
#include "engine/journal/volume.h"
#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::JournalText;
using testing::TestDir;

struct stat Lstat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A journal written as a job would: the header of the given version, then Rename() renames a
// file of the tree after writing its record.
class HandJournal {
public:
    HandJournal(const std::string& top, int version = 2, timespec start = testing::NowTime())
        : m_top(top), m_text(version >= 2 ? JournalText(top, Lstat(top).st_dev, Lstat(top).st_ino, start)
                                          : JournalText::Version1(top, start.tv_sec))
    {
    }

    // Records and makes the rename of top/from to top/to (names relative to top).
    void Rename(const std::string& from, const std::string& to)
    {
        const struct stat st = Lstat(m_top + "/" + from);
        m_text.Rename(st.st_dev, st.st_ino, m_top + "/" + from, m_top + "/" + to);
        ASSERT_EQ(::rename((m_top + "/" + from).c_str(), (m_top + "/" + to).c_str()), 0);
    }
    JournalText& Lines() { return m_text; }
    const std::string& Text() const { return m_text.Text(); }

    // Writes the journal into dir (mode 0600) and returns its path.
    std::string Write(const std::string& dir, const std::string& name = "20261212T000000.000000-1.journal",
                      const std::string& tail = "") const
    {
        const std::string path = dir + "/" + name;
        m_text.WriteTo(path, tail);
        return path;
    }

private:
    std::string m_top;
    JournalText m_text;
};

struct Undone {
    UndoResult result;
    std::string lines;   // the results file, whole
};

// sameDrive: the drive of the journal's folder is said to be the job's, for a journal naming a
// volume that this machine can't tell from another (its device can't be read here).
Undone UndoAt(const std::string& path, bool sameDrive = false)
{
    TestDir out;
    Journal journal;
    journal.path = path;
    ResultsFile results;
    std::string reason;
    EXPECT_TRUE(results.Create(out.path(), &reason)) << reason;
    JobState state;
    Undone undone;
    undone.result = testing::UndoJournal(journal, &results, state, sameDrive);
    EXPECT_TRUE(results.Close(&reason)) << reason;
    undone.lines = out.read("results.txt");
    return undone;
}

Journal Read(const std::string& path)
{
    Journal journal;
    ReadJournal(path, &journal, nullptr);
    return journal;
}

// ---- Files told by size and time ----

TEST(UndoByStamp, EachFileIsToldBySizeAndTime)
{
    struct Row {
        const char* what;
        std::function<void(const TestDir&)> afterJob;   // what happens to 01 A.mp3, renamed A.mp3
        std::vector<std::string> left;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"the job's file", nullptr, {"01 A.mp3"}, "'{T}/A.mp3' is now '{T}/01 A.mp3'\n"},
        {"never renamed",
         [](const TestDir& t) { ASSERT_EQ(::rename((t / "A.mp3").c_str(), (t / "01 A.mp3").c_str()), 0); },
         {"01 A.mp3"}, ""},
        {"never renamed, its new name held another file",
         [](const TestDir& t) {
             ASSERT_EQ(::rename((t / "A.mp3").c_str(), (t / "01 A.mp3").c_str()), 0);
             t.create("A.mp3", "another");
         },
         {"01 A.mp3", "A.mp3"}, ""},
        {"touched since",
         [](const TestDir& t) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (t / "A.mp3").c_str(), times, 0), 0);
         },
         {"A.mp3"}, "changed after the job"},
        {"edited to another size", [](const TestDir& t) { t.create("A.mp3", "longer"); }, {"A.mp3"},
         "changed after the job"},
        {"gone", [](const TestDir& t) { ::unlink((t / "A.mp3").c_str()); }, {}, "it is no longer there"},
        {"old name taken", [](const TestDir& t) { t.create("01 A.mp3", "x"); }, {"01 A.mp3", "A.mp3"},
         "the old name is taken"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestDir tree, jobs;
        tree.create("01 A.mp3", "abc");
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "01 A.mp3").c_str(), times, 0), 0);
        const std::string text = testing::VolumeJournal(tree, {{"01 A.mp3", "A.mp3"}});
        if (text.empty())
            GTEST_SKIP() << "the mount table does not show the test folder's file system";
        ASSERT_EQ(::rename((tree / "01 A.mp3").c_str(), (tree / "A.mp3").c_str()), 0);
        const std::string path = jobs / "20261212T000000.000000-1.journal";
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        ::chmod(path.c_str(), 0600);
        if (row.afterJob)
            row.afterJob(tree);
        const Undone undone = UndoAt(path, true);
        EXPECT_EQ(undone.result.refusal, "");
        EXPECT_EQ(tree.list(), row.left);
        std::string expected = row.line;
        const std::string top = Read(path).topDir;
        for (std::size_t at = expected.find("{T}"); at != std::string::npos; at = expected.find("{T}"))
            expected.replace(at, 3, top);
        if (row.line.empty() || row.line.ends_with('\n'))
            EXPECT_EQ(undone.lines, expected);
        else
            EXPECT_NE(undone.lines.find(row.line), std::string::npos) << undone.lines;
    }
}

// ---- The job's folder ----

// A later rename freed the name an earlier one took: only newest first gives both back.
TEST(UndoOrder, ALaterRenameFreedTheNameAnEarlierOneTook)
{
    TestDir tree, jobs;
    tree.create("a", "first");
    tree.create("c", "second");
    HandJournal journal(tree.path());
    journal.Rename("a", "b");   // "a" is free now ...
    journal.Rename("c", "a");   // ... and taken again
    const std::string path = journal.Write(jobs.path());

    const Undone undone = UndoAt(path);
    const std::string t = tree.path();
    EXPECT_EQ(undone.lines, "'" + t + "/a' is now '" + t + "/c'\n'" + t + "/b' is now '" + t + "/a'\n");
    EXPECT_EQ(undone.result.renamedBack, 2);
    EXPECT_EQ(tree.read("a"), "first");
    EXPECT_EQ(tree.read("c"), "second");
    EXPECT_EQ(Read(path).state, JournalState::kUndone);
}

// The folder is gone (a drive not mounted): nothing is touched, the journal stays offered, and
// once the folder is back the undo goes through.
TEST(UndoFolder, MissingThenPresentAgain)
{
    TestDir parent, jobs;
    const std::string top = parent / "music";
    parent.create("music/01 A.mp3", "a");
    HandJournal journal(top);
    journal.Rename("01 A.mp3", "A.mp3");
    const std::string path = journal.Write(jobs.path());
    const std::string before = TestDir::ReadFile(path);

    ASSERT_EQ(::rename(top.c_str(), (parent / "away").c_str()), 0);
    Undone undone = UndoAt(path);
    EXPECT_EQ(undone.result.refusal, top + " is not there");
    EXPECT_EQ(undone.lines, "");
    EXPECT_EQ(TestDir::ReadFile(path), before);
    Journal last;
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.state, JournalState::kOffered);

    ASSERT_EQ(::rename((parent / "away").c_str(), top.c_str()), 0);
    undone = UndoAt(path);
    EXPECT_EQ(undone.result.refusal, "");
    EXPECT_EQ(undone.lines, "'" + top + "/A.mp3' is now '" + top + "/01 A.mp3'\n");
    EXPECT_EQ(Read(path).state, JournalState::kUndone);
    EXPECT_FALSE(LastUndoableJournal(jobs.path(), &last));
}

// Another folder under the same name (version 2 records the folder's identity): nothing touched.
TEST(UndoFolder, AnotherFolderOfTheSameNameIsNotTheJobs)
{
    TestDir parent, jobs;
    const std::string top = parent / "music";
    parent.create("music/01 A.mp3", "a");
    HandJournal journal(top);
    journal.Rename("01 A.mp3", "A.mp3");
    const std::string path = journal.Write(jobs.path());

    ASSERT_EQ(::rename(top.c_str(), (parent / "old").c_str()), 0);
    parent.create("music/A.mp3", "another");
    const Undone undone = UndoAt(path);
    EXPECT_EQ(undone.result.refusal, top + " is not the folder of this job");
    EXPECT_EQ(parent.read("music/A.mp3"), "another");
    EXPECT_EQ(Read(path).state, JournalState::kOffered);
}

// The record's device differs from the file's: not the job's file, whatever its inode.
TEST(UndoFolder, ADeviceThatDiffersIsAnotherFile)
{
    TestDir tree, jobs;
    tree.create("A.mp3", "a");
    const struct stat st = Lstat(tree / "A.mp3");
    HandJournal journal(tree.path());
    journal.Lines().Rename(st.st_dev + 1, st.st_ino, tree.path() + "/01 A.mp3", tree.path() + "/A.mp3");
    const std::string path = journal.Write(jobs.path());
    const Undone undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + tree.path() + "/A.mp3' was not renamed back to '" + tree.path() +
                                "/01 A.mp3': another file has that name now\n");
    EXPECT_TRUE(undone.result.partly);
    EXPECT_EQ(tree.read("A.mp3"), "a");
}

// A file the user deleted after the job frees its inode; a file made later may get it again. It
// was born after the job started: it is not the job's file.
TEST(UndoFolder, AFileBornAfterTheJobStartedIsAnotherFile)
{
    TestDir tree, jobs;
    timespec start = testing::NowTime();
    start.tv_sec -= 100;
    tree.create("01 A.mp3", "new since");
    HandJournal journal(tree.path(), 2, start);
    journal.Rename("01 A.mp3", "A.mp3");   // records the identity of a file born after the start
    const std::string path = journal.Write(jobs.path());
    const Undone undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + tree.path() + "/A.mp3' was not renamed back to '" + tree.path() +
                                "/01 A.mp3': it is another file now\n");
    EXPECT_EQ(tree.read("A.mp3"), "new since");
    EXPECT_EQ(Read(path).state, JournalState::kPartlyUndone);
}

// Born after the job: by birth time where there is one, else by change time against the rename's.
TEST(UndoFolder, BornAfterTheJobByBirthOrChangeTime)
{
    struct Row {
        const char* what;
        int version;
        bool hasBirth;
        long long birthSec, birthNsec, changeSec;
        bool expected;
    };
    // The job started at 1000.5 s; the record's rename at 1010 s.
    const std::vector<Row> rows = {
        {"born before the start", 2, true, 1000, 400000000, 5000, false},
        {"born a moment after the start", 2, true, 1000, 600000000, 1000, true},
        {"version 1: born in the start's second", 1, true, 1000, 600000000, 5000, false},
        {"version 1: born a second later", 1, true, 1001, 0, 1001, true},
        {"no birth time: changed by the rename", 2, false, 0, 0, 1011, false},
        {"no birth time: changed later", 2, false, 0, 0, 1012, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Journal journal;
        journal.version = row.version;
        journal.start = {1000, row.version >= 2 ? 500000000 : 0};
        struct statx sx {};
        sx.stx_mask = STATX_CTIME | (row.hasBirth ? STATX_BTIME : 0);
        sx.stx_btime.tv_sec = row.birthSec;
        sx.stx_btime.tv_nsec = static_cast<__u32>(row.birthNsec);
        sx.stx_ctime.tv_sec = row.changeSec;
        EXPECT_EQ(BornAfterTheJob(sx, journal, 1010), row.expected);
    }
}

// ---- What is content ----

// A record cut by a kill (a partial line before the writer's room) and the room the writer made
// ahead (NUL bytes) are not part of the journal; the undo's mark replaces them and follows the
// last whole line.
TEST(UndoContent, CutRecordAndPaddingAreNotContent)
{
    for (const std::string& tail : {std::string("rename 1 2 /x/01 B.mp3 /x/B") + std::string(4096, '\0'),
                                   std::string(4096, '\0'),
                                   std::string("rename 1 2 /x/0") + std::string(100, '\0')}) {
        SCOPED_TRACE(tail.size());
        TestDir tree, jobs;
        tree.create("01 A.mp3", "a");
        HandJournal journal(tree.path());
        journal.Rename("01 A.mp3", "A.mp3");
        const std::string path = journal.Write(jobs.path(), "j.journal", tail);
        EXPECT_EQ(Read(path).records, 1u);
        const Undone undone = UndoAt(path);
        EXPECT_EQ(undone.result.renamedBack, 1);
        const std::string after = TestDir::ReadFile(path);
        ASSERT_EQ(after.substr(0, journal.Text().size()), journal.Text());
        const std::string mark = after.substr(journal.Text().size());
        EXPECT_EQ(mark.size(), std::string("undone 2026-12-12T00:00:00Z\n").size()) << mark;
        EXPECT_EQ(mark.rfind("undone ", 0), 0u) << mark;
        EXPECT_EQ(Read(path).state, JournalState::kUndone);
    }
}

// A journal its job closed ends with a whole record. Cut since by another program, in its last
// record or after the folder or `at` line stored with it, it lacks the record of a rename that
// was made: the reader counts it missing, the undo takes back the others and keeps the job
// partly undone with the count (its question says that nothing more can be given back), and the
// undo after that marks it undone. A kill's record cut short (the writer's room follows) and a
// cut `refused` line are no missing rename.
TEST(UndoContent, AJournalCutAfterItsJobClosedItCountsItsLastRecordMissing)
{
    struct Cut {
        const char* what;
        std::string tail;        // after the one whole record
        std::uint64_t missing;
    };
    const std::vector<Cut> cuts = {
        {"in a record", "rename 1 2 /x/01 B.mp3 /x/B", 1},
        {"after its first byte", "r", 1},
        {"a version 4 record", "move 1", 1},
        {"after an at line", "at 1765616441\n", 1},
        {"in an at line", "at 17", 1},
        {"a kill's record, the writer's room after it", "rename 1 2 /x/0" + std::string(4096, '\0'), 0},
        {"a refusal", "refu", 0},
        {"at a line end", "", 0},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        TestDir tree, jobs;
        tree.create("01 A.mp3", "a");
        HandJournal journal(tree.path());
        journal.Rename("01 A.mp3", "A.mp3");
        const std::string path = journal.Write(jobs.path(), "j.journal", cut.tail);
        const Journal read = Read(path);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.records, 1u);
        EXPECT_EQ(read.missing, cut.missing);
        EXPECT_EQ(read.state, JournalState::kOffered);
        const Undone undone = UndoAt(path);
        EXPECT_EQ(undone.result.renamedBack, 1);
        EXPECT_EQ(undone.result.partly, cut.missing > 0);
        const Journal after = Read(path);
        EXPECT_EQ(after.state, cut.missing > 0 ? JournalState::kPartlyUndone : JournalState::kUndone);
        EXPECT_EQ(after.records, 0u);
        EXPECT_EQ(after.lost, cut.missing);
        if (cut.missing == 0)
            continue;
        // Nothing left to give back: the next undo marks the job undone.
        EXPECT_EQ(UndoQuestionText(after).rfind("Nothing of the job in ", 0), 0u) << UndoQuestionText(after);
        EXPECT_EQ(UndoAt(path).result.partly, false);
        EXPECT_EQ(Read(path).state, JournalState::kUndone);
    }
}

// Some files could not be renamed back: the journal stays offered with those only; once the names
// are free, the next undo takes back just them and marks the job undone.
TEST(UndoContent, APartlyUndoneJobIsUndoneAgain)
{
    TestDir tree, jobs;
    tree.createAll({"01 A.mp3", "02 B.mp3", "03 C.mp3"});
    HandJournal journal(tree.path());
    journal.Rename("01 A.mp3", "A.mp3");
    journal.Rename("02 B.mp3", "B.mp3");
    journal.Rename("03 C.mp3", "C.mp3");
    const std::string path = journal.Write(jobs.path());
    tree.create("02 B.mp3", "took the name");

    const std::string t = tree.path();
    Undone undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + t + "/C.mp3' is now '" + t + "/03 C.mp3'\n'" + t +
                                "/B.mp3' was not renamed back to '" + t +
                                "/02 B.mp3': the old name is taken\n'" + t + "/A.mp3' is now '" +
                                t + "/01 A.mp3'\n");
    EXPECT_TRUE(undone.result.partly);
    Journal read = Read(path);
    EXPECT_EQ(read.state, JournalState::kPartlyUndone);
    EXPECT_EQ(read.records, 1u);
    const std::string text = TestDir::ReadFile(path);
    EXPECT_EQ(text.substr(0, journal.Text().size()), journal.Text());
    EXPECT_EQ(text.substr(journal.Text().size(), 7), "keep 6\n");   // line 6: 02 B.mp3
    EXPECT_EQ(text.substr(text.size() - 3), " 1\n");
    Journal last;
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.state, JournalState::kPartlyUndone);

    // Still taken: the same one line again, still partly undone.
    undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + t + "/B.mp3' was not renamed back to '" + t +
                                "/02 B.mp3': the old name is taken\n");
    EXPECT_EQ(Read(path).records, 1u);
    // The retry's mark replaces the last one: the journal does not grow with every retry.
    const std::string retried = TestDir::ReadFile(path);
    EXPECT_EQ(retried.substr(0, journal.Text().size() + 7), journal.Text() + "keep 6\n");
    EXPECT_EQ(retried.size(), text.size());

    ASSERT_EQ(::unlink((tree / "02 B.mp3").c_str()), 0);
    undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + t + "/B.mp3' is now '" + t + "/02 B.mp3'\n");
    EXPECT_EQ(Read(path).state, JournalState::kUndone);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3", "03 C.mp3"}));
}

// ---- Which journal is the last ----

// A job that has created its journal and renamed nothing yet is the last job: it is not reached
// past, and it can't be undone under its feet.
TEST(UndoLast, ARunningJobBeforeItsFirstRenameIsTheLastJob)
{
    TestDir tree, jobs;
    tree.create("01 A.mp3", "a");
    HandJournal older(tree.path());
    older.Rename("01 A.mp3", "A.mp3");
    older.Write(jobs.path(), "20200101T000000.000000-1.journal");

    JobJournal running;
    std::string reason;
    ASSERT_TRUE(running.Create(jobs.path(), tree.path(), &reason)) << reason;
    Journal last;
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.path, running.Path());
    EXPECT_EQ(last.state, JournalState::kRunning);
    const Undone undone = UndoAt(running.Path());
    EXPECT_TRUE(undone.result.busy);
    EXPECT_EQ(undone.result.holder, JournalHolder::kJob);
    EXPECT_EQ(tree.read("A.mp3"), "a");
    ASSERT_TRUE(running.Close(&reason)) << reason;

    // Ended without a rename: gone, and the job before it is the last again.
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.state, JournalState::kOffered);
    EXPECT_NE(last.path, running.Path());
}

// A newest journal that can't be read is not passed over for the one before it.
TEST(UndoLast, AnUnreadableNewestJournalIsNotPassedOver)
{
    TestDir tree, jobs;
    tree.create("01 A.mp3", "a");
    HandJournal older(tree.path());
    older.Rename("01 A.mp3", "A.mp3");
    older.Write(jobs.path(), "20200101T000000.000000-1.journal");
    const std::string newest = jobs / "20300101T000000.000000-1.journal";
    {
        std::ofstream out(newest);
        out << "pelrin-journal 2\ntop /x\nrename\n";
    }
    ::chmod(newest.c_str(), 0600);
    Journal last;
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.path, newest);
    EXPECT_EQ(last.state, JournalState::kDamaged);
    EXPECT_EQ(last.error, newest + ", line 3: the record is not understood");
}

// ---- Bad journals ----

struct BadCase {
    const char* what;
    std::string expected;   // the whole reason; {J} stands for the journal's path, {T} for the top
    // Changes the journal text (a version 2 journal of one good record), then the written file.
    std::function<void(std::string* text, const std::string& top)> editText;
    std::function<void(const std::string& path)> spoilFile;
};

std::string Expand(std::string text, const std::string& journal, const std::string& top)
{
    for (std::size_t at = text.find("{J}"); at != std::string::npos; at = text.find("{J}"))
        text.replace(at, 3, journal);
    for (std::size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}"))
        text.replace(at, 3, top);
    return text;
}

// One bad record, or a file that is no journal to trust, refuses the whole journal: nothing is
// renamed, the reason names the file and the line; listing the folder neither hangs nor fails.
TEST(UndoChecks, ABadJournalIsRefusedWhole)
{
    auto addLine = [](const std::string& line) {
        return [line](std::string* text, const std::string& top) { *text += Expand(line, "", top) + "\n"; };
    };
    // The journal's header as version 4, then lines; {F} stands for the offset of the first
    // folder line.
    auto compact = [](const std::vector<std::string>& lines, const std::string& last = "") {
        return [lines, last](std::string* text, const std::string& top) {
            text->replace(0, 16, "pelrin-journal 4");
            text->resize(text->find("\nrename ") + 1);
            std::string folderAt, moveAt;
            for (const std::string& line : lines) {
                if (line.starts_with("folder ") && folderAt.empty())
                    folderAt = std::to_string(text->size());
                std::string expanded = Expand(line, "", top);
                if (const std::size_t at = expanded.find("{F}"); at != std::string::npos)
                    expanded.replace(at, 3, folderAt);
                if (expanded.starts_with("move ") && moveAt.empty())
                    moveAt = std::to_string(text->size());
                *text += expanded + "\n";
            }
            // {M}: the offset of the first move line.
            if (!last.empty())
                *text += last.substr(0, last.find("{M}")) + moveAt + "\n";
        };
    };
    std::vector<std::string> farBack(kRecentFolderLines + 1, "folder {T}");
    farBack.push_back("move {F} 1 2 01\\x20X X");
    const std::vector<BadCase> cases = {
        {"outside the tree", "{J}, line 6: the file is not in the job's folder",
         addLine("rename 1 2 /tmp/01\\x20X /tmp/X"), nullptr},
        {"..", "{J}, line 6: the folder holds an empty name, \".\" or \"..\"",
         addLine("rename 1 2 {T}/a/../../01\\x20X {T}/a/../../X"), nullptr},
        {". component", "{J}, line 6: the folder holds an empty name, \".\" or \"..\"",
         addLine("rename 1 2 {T}/./01\\x20X {T}/./X"), nullptr},
        {"other folder", "{J}, line 6: the old and the new name are in different folders",
         addLine("rename 1 2 {T}/a/01\\x20X {T}/b/X"), nullptr},
        {"next to the top", "{J}, line 6: the file is not in the job's folder",
         addLine("rename 1 2 {T}x/01 {T}x/1"), nullptr},
        {"the top itself", "{J}, line 6: the old and the new name are in different folders",
         addLine("rename 1 2 {T}x/01 {T}"), nullptr},
        {"a new name of ..", "{J}, line 6: a name ends in an empty name, \".\" or \"..\"",
         addLine("rename 1 2 {T}/01\\x20X {T}/.."), nullptr},
        {"NUL in a name", "{J}, line 6: a name holds a NUL byte",
         addLine("rename 1 2 {T}/01\\x00X {T}/X"), nullptr},
        {"relative name", "{J}, line 6: a name is not an absolute path",
         addLine("rename 1 2 01\\x20X X"), nullptr},
        {"device overflow",
         "{J}, line 6: the device or inode number is not understood or out of range",
         addLine("rename 18446744073709551616 2 {T}/01\\x20X {T}/X"), nullptr},
        {"negative inode",
         "{J}, line 6: the device or inode number is not understood or out of range",
         addLine("rename 1 -2 {T}/01\\x20X {T}/X"), nullptr},
        {"version 6", "{J}, line 1: it is not a journal of a version this program reads",
         [](std::string* text, const std::string&) { text->replace(0, 16, "pelrin-journal 6"); },
         nullptr},
        {"a whole path record in version 4",
         "{J}, line 5: a rename record in a journal of a version with folder lines",
         [](std::string* text, const std::string&) { text->replace(0, 16, "pelrin-journal 4"); },
         nullptr},
        {"a folder line in version 2",
         "{J}, line 6: a folder line in a journal of a version without them",
         addLine("folder {T}"), nullptr},
        {"a move in version 2",
         "{J}, line 6: a move record in a journal of a version without folder lines",
         addLine("move 0 1 2 01\\x20X X"), nullptr},
        {"a folder outside the tree", "{J}, line 5: the file is not in the job's folder",
         compact({"folder /tmp", "move {F} 1 2 01\\x20X X"}), nullptr},
        {"a folder with ..", "{J}, line 5: the folder holds an empty name, \".\" or \"..\"",
         compact({"folder {T}/a/..", "move {F} 1 2 01\\x20X X"}), nullptr},
        {"a folder ending in /", "{J}, line 5: the folder is not a normal absolute path",
         compact({"folder {T}/", "move {F} 1 2 01\\x20X X"}), nullptr},
        {"a move into another folder",
         "{J}, line 6: the old and the new name are in different folders",
         compact({"folder {T}", "move {F} 1 2 01\\x20X a/X"}), nullptr},
        {"a move naming no folder line",
         "{J}, line 6: the record's folder line is not one of the 32 folder lines before it",
         compact({"folder {T}", "move 3 1 2 01\\x20X X"}), nullptr},
        {"a refusal naming no record",
         "{J}, line 7: the refusal names no record among the 32 before it that is not refused yet",
         compact({"folder {T}", "move {F} 1 2 01\\x20X X", "refused {F}"}), nullptr},
        {"a record refused twice",
         "{J}, line 8: the refusal names no record among the 32 before it that is not refused yet",
         compact({"folder {T}", "move {F} 1 2 01\\x20X X", "refused"}, "refused {M}"), nullptr},
        {"a refusal by place in version 2",
         "{J}, line 6: a refusal of a record by its place in a journal of a version without folder lines",
         addLine("refused 9"), nullptr},
        {"a move naming a folder line too far back",
         "{J}, line 38: the record's folder line is not one of the 32 folder lines before it",
         compact(farBack), nullptr},
        {"version 3 without its volume",
         "{J}, line 5: a record comes before the job's folder, its identity or its start time",
         [](std::string* text, const std::string&) { text->replace(0, 16, "pelrin-journal 3"); },
         nullptr},
        {"a size and time in version 2",
         "{J}, line 6: a file's size and time in a journal of a version without them",
         addLine("rename 1 2 {T}/01\\x20X {T}/X 5 6"), nullptr},
        {"relative top",
         "{J}, line 2: the job's folder \"music\" is not an absolute path, so it can't be told "
         "which folder it was",
         [](std::string* text, const std::string&) {
             *text = "pelrin-journal 1\ntop music\nstart 2026-12-12T00:00:00Z\n"
                     "rename 1 2 music/01\\x20X music/X\n";
         },
         nullptr},
        {"a record after the count of lost renames",
         "{J}, line 7: a record follows the count of renames without a record",
         addLine("lost 2\nrename 1 2 {T}/02\\x20X {T}/X"), nullptr},
        {"a second count of lost renames",
         "{J}, line 7: a record follows the count of renames without a record",
         addLine("lost 2\nlost 1"), nullptr},
        {"no lost renames counted", "{J}, line 6: the count of renames without a record is not "
         "understood or out of range", addLine("lost 0"), nullptr},
        {"a partly undone mark keeping nothing, nothing lost",
         "{J}, line 6: the mark keeps no line, and no rename of the job lacks its record",
         addLine("partly 2026-12-13T09:00:41Z 0"), nullptr},
        {"endless line", "{J}, line 6: the line is too long",
         [](std::string* text, const std::string&) { *text += std::string(3 << 20, 'r'); }, nullptr},
        {"FIFO", "{J} is not a regular file", nullptr,
         [](const std::string& path) {
             ::unlink(path.c_str());
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
        {"symlink", "{J} is a symbolic link, not a journal", nullptr,
         [](const std::string& path) {
             ASSERT_EQ(::rename(path.c_str(), (path + ".real").c_str()), 0);
             ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
         }},
        {"world-writable file", "{J} is not trusted: it may be written by others", nullptr,
         [](const std::string& path) { ::chmod(path.c_str(), 0666); }},
        {"world-writable folder", "{J} is not trusted: its folder may be written by others", nullptr,
         [](const std::string& path) { ::chmod(path.substr(0, path.rfind('/')).c_str(), 0777); }},
        {"other owner", "{J} is not trusted: it is not owned by you", nullptr,
         [](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0); }},
        // Any user can try this one: the journal and its folder are seen as another user's.
        {"another user's journal", "{J} is not trusted: its folder is not owned by you", nullptr,
         [](const std::string&) { TrustJournalsOf(::geteuid() + 1); }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "other owner" && ::geteuid() != 0)
            continue;   // only root can give a file away
        TestDir tree, jobs;
        tree.create("01 A.mp3", "a");
        HandJournal journal(tree.path());
        journal.Rename("01 A.mp3", "A.mp3");
        std::string text = journal.Text();
        if (c.editText)
            c.editText(&text, tree.path());
        const std::string path = jobs / "20261212T000000.000000-1.journal";
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        ::chmod(path.c_str(), 0600);
        if (c.spoilFile)
            c.spoilFile(path);

        const std::string expected = Expand(c.expected, path, tree.path());
        Journal read;
        std::string reason;
        EXPECT_FALSE(ReadJournal(path, &read, &reason));
        EXPECT_EQ(reason, expected);
        const Undone undone = UndoAt(path);
        EXPECT_EQ(undone.result.refusal, expected);
        EXPECT_EQ(undone.lines, "");
        EXPECT_EQ(tree.list(), std::vector<std::string>{"A.mp3"});
        const std::vector<Journal> listed = ListJournals(jobs.path());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].state, JournalState::kDamaged);
        EXPECT_EQ(listed[0].error, expected);
        ::chmod(jobs.path().c_str(), 0700);
        TrustJournalsOfTheUser();
    }
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// ---- States ----

struct StateRow {
    const char* what;
    JournalState state;
    const char* text;
    std::size_t records;
    // Adds to a journal of one record made by hand (its rename made).
    std::function<void(JournalText& lines)> edit;
    std::string tail = {};
};

// One journal made for each state: the state, its name as both faces show it, and what it has
// left to take back. The rows follow the table of states in the docs.
TEST(JournalStates, OneJournalForEachState)
{
    const auto none = [](JournalText&) {};
    const std::vector<StateRow> rows = {
        {"damaged: a bad line", JournalState::kDamaged, "damaged", 0,
         [](JournalText& lines) { lines.Raw("rename 1"); }},
        {"damaged: NUL bytes, then more", JournalState::kDamaged, "damaged", 1, none,
         std::string(4096, '\0') + "refused\n"},
        {"undone", JournalState::kUndone, "undone", 0,
         [](JournalText& lines) { lines.Raw(UndoMarks({}, 1765616441)); lines.Text().pop_back(); }},
        {"partly undone", JournalState::kPartlyUndone, "partly undone", 1,
         [](JournalText& lines) { lines.Raw(UndoMarks({5}, 1765616441)); lines.Text().pop_back(); }},
        {"ended with nothing to take back", JournalState::kEndedEmpty,
         "ended with nothing to take back", 0, [](JournalText& lines) { lines.Refused(); }},
        {"offered", JournalState::kOffered, "offered", 1, none},
        {"offered, with lost renames", JournalState::kOffered, "offered", 1,
         [](JournalText& lines) { lines.Raw("lost 4"); }},
        {"offered once, every record lost", JournalState::kOffered, "offered", 0,
         [](JournalText& lines) { lines.Refused(); lines.Raw("lost 4"); }},
        {"partly undone, keeping nothing, renames lost", JournalState::kPartlyUndone,
         "partly undone", 0, [](JournalText& lines) {
             lines.Raw("lost 1\npartly 2026-12-13T09:00:41Z 0");
         }},
        {"offered, with the writer's room after it", JournalState::kOffered, "offered", 1, none,
         std::string(70000, '\0')},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.what);
        TestDir tree, jobs;
        tree.create("01 A.mp3", "a");
        HandJournal journal(tree.path());
        journal.Rename("01 A.mp3", "A.mp3");
        row.edit(journal.Lines());
        const std::string path = journal.Write(jobs.path(), "20261212T000000.000000-1.journal", row.tail);
        Journal read;
        ReadJournal(path, &read, nullptr);
        EXPECT_EQ(read.state, row.state) << read.error;
        EXPECT_STREQ(JournalStateText(read.state), row.text);
        EXPECT_EQ(read.records, row.records);
    }

    // Running: the job holds the journal's lock, before its first record too.
    TestDir tree, jobs;
    JobJournal running;
    std::string reason;
    ASSERT_TRUE(running.Create(jobs.path(), tree.path(), &reason)) << reason;
    Journal read;
    ASSERT_TRUE(ReadJournal(running.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.state, JournalState::kRunning);
    EXPECT_STREQ(JournalStateText(read.state), "running");
}

// A page of NUL bytes (lost in a power cut) with records after it: the journal is damaged at the
// page's first byte, the last job is refused and named rather than passed over, and the records
// before the damage are taken back only when asked for, with the journal kept whole beside it.
TEST(JournalStates, ADamagedJournalIsNamedNeverSkipped)
{
    TestDir tree, jobs;
    tree.createAll({"01 A.mp3", "02 B.mp3", "03 C.mp3"});
    HandJournal older(tree.path());
    older.Rename("03 C.mp3", "C.mp3");
    older.Write(jobs.path(), "20200101T000000.000000-1.journal");
    HandJournal journal(tree.path());
    journal.Rename("01 A.mp3", "A.mp3");
    const std::size_t damageAt = journal.Text().size();
    journal.Rename("02 B.mp3", "B.mp3");
    const std::string after = journal.Text().substr(damageAt);
    journal.Lines().Text().resize(damageAt);
    const std::string tail = std::string(4096, '\0') + after;
    const std::string path = journal.Write(jobs.path(), "20300101T000000.000000-1.journal", tail);
    const std::string whole = TestDir::ReadFile(path);

    Journal last;
    ASSERT_TRUE(LastUndoableJournal(jobs.path(), &last));
    EXPECT_EQ(last.path, path);
    EXPECT_EQ(last.state, JournalState::kDamaged);
    EXPECT_EQ(last.error, path + " is damaged at byte " + std::to_string(damageAt) +
                              ": NUL bytes are followed by more of the journal");

    JournalUndo refused;
    EXPECT_FALSE(refused.Prepare(path));
    EXPECT_EQ(refused.Refusal(), last.error);
    EXPECT_EQ(TestDir::ReadFile(path), whole);

    {
        JournalUndo undo;
        ASSERT_TRUE(undo.Prepare(path, DamagedJournal::kTakeBackWhatIsRead)) << undo.Refusal();
        EXPECT_EQ(undo.Read().records, 1u);
        JobState state;
        const UndoResult result = undo.Run(nullptr, state);
        EXPECT_EQ(result.renamedBack, 1);
        EXPECT_EQ(result.markError, "");
    }
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "B.mp3", "C.mp3"}));
    EXPECT_EQ(TestDir::ReadFile(path + ".damaged"), whole);
    EXPECT_EQ(Read(path).state, JournalState::kUndone);
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// Who holds a journal is told right: a reader's shared lock is no running job and does not stop
// an undo; an undo in progress is an undo, for a reader and for a second undo.
TEST(JournalStates, LocksTellAReaderAJobAndAnUndoApart)
{
    TestDir tree, jobs;
    tree.create("01 A.mp3", "a");
    HandJournal journal(tree.path());
    journal.Rename("01 A.mp3", "A.mp3");
    const std::string path = journal.Write(jobs.path());

    FdHandle reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
    EXPECT_EQ(Read(path).state, JournalState::kOffered);
    // The reader lets go while the undo waits for it.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reader.reset();
    });
    JournalUndo first;
    const bool prepared = first.Prepare(path);
    letGo.join();
    ASSERT_TRUE(prepared) << first.Refusal();

    const Journal read = Read(path);
    EXPECT_EQ(read.state, JournalState::kRunning);
    EXPECT_TRUE(read.undoRunning);
    JournalUndo second;
    EXPECT_FALSE(second.Prepare(path));
    EXPECT_EQ(second.Holder(), JournalHolder::kUndo);
    EXPECT_EQ(tree.list(), std::vector<std::string>{"A.mp3"});
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// A folder of the job replaced by a symbolic link (to a folder holding a file of the same name):
// the link is not followed, and the line says what it is.
TEST(UndoFolder, AFolderThatIsALinkNowSaysSo)
{
    TestDir tree, jobs, elsewhere;
    tree.create("sub/01 A.mp3", "a");
    HandJournal journal(tree.path());
    journal.Rename("sub/01 A.mp3", "sub/A.mp3");
    const std::string path = journal.Write(jobs.path());
    ASSERT_EQ(::rename((tree / "sub").c_str(), (elsewhere / "sub").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "sub").c_str(), (tree / "sub").c_str()), 0);
    const Undone undone = UndoAt(path);
    EXPECT_EQ(undone.lines, "'" + (tree / "sub/A.mp3") + "' was not renamed back to '" +
                                (tree / "sub/01 A.mp3") + "': its folder is a symbolic link now\n");
    EXPECT_EQ(elsewhere.list(), (std::vector<std::string>{"sub/", "sub/A.mp3"}));
}

} // namespace
} // namespace pelrin
