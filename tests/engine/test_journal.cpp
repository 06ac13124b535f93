// The job journal and undo: names come back byte for byte, a record cut short is ignored, only the
// newest journals are kept; a job and its undo give back the tree as it was, changes made after
// the job are reported and left alone, and a job killed at a random moment can be taken back.

#include "engine/journal/journal.h"
#include "engine/journal/journalformat.h"
#include "engine/journal/journallines.h"
#include "engine/journal/journalreader.h"
#include "engine/journaltext.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/undo/undo.h"
#include "engine/undojournal.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "support/killedjob.h"
#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::Answer;
using testing::Provide;
using testing::ScriptedQuestion;
using testing::Skip;
using testing::TestDir;

// A 255-byte name (the longest most file systems take) with a track number in front.
std::string LongName()
{
    return "05 " + std::string(248, 'L') + ".mp3";
}

// Every byte but NUL and '/'.
std::string EveryByte()
{
    std::string name;
    for (int c = 1; c < 256; ++c)
        if (c != '/')
            name.push_back(static_cast<char>(c));
    return name;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The tree as names and contents, sorted.
std::vector<std::string> Snapshot(const TestDir& dir)
{
    std::vector<std::string> out;
    for (const std::string& entry : dir.list()) {
        if (entry.back() == '/' || entry.find(" -> ") != std::string::npos)
            out.push_back(entry);
        else
            out.push_back(entry + " = " + dir.read(entry));
    }
    return out;
}

// Runs a job over all files of top with a journal in journalDir and the answers given.
struct JobRun {
    std::string journalPath;
    int renamed = 0;
    int records = 0;
};

JobRun RunJob(const std::string& top, const std::string& journalDir, std::vector<Answer> answers)
{
    JobState state;
    state.typecode = {true, false, false, false};
    state.TopDir = top;
    JobJournal journal;
    std::string reason;
    // Started now, to the nanosecond: the files made before the job are born before its start.
    EXPECT_TRUE(journal.Create(journalDir, top, &reason)) << reason;
    ScriptedQuestion question(std::move(answers));
    Renamer renamer(state, question, RenamerHooks{.recorder = &journal});
    EXPECT_TRUE(renamer.ScanDirectoryTree(top));
    JobRun run{journal.Path(), state.nrenamed, journal.Records()};
    EXPECT_TRUE(journal.Close(&reason)) << reason;
    return run;
}

struct UndoRun {
    UndoResult result;
    std::vector<std::string> lines;
    std::string text;
    JobState state;
};

UndoRun Undo(const std::string& journalPath, const TestDir& resultsDir)
{
    UndoRun run;
    Journal journal;
    std::string reason;
    EXPECT_TRUE(ReadJournal(journalPath, &journal, &reason)) << reason;
    ResultsFile results;
    EXPECT_TRUE(results.Create(resultsDir.path(), &reason)) << reason;
    run.result = testing::UndoJournal(journal, &results, run.state);
    EXPECT_TRUE(results.Close(&reason)) << reason;
    run.text = resultsDir.read("results.txt");
    run.lines = Lines(run.text);
    return run;
}

// ---- The journal file ----

TEST(JobJournal, NamesComeBackByteForByte)
{
    const std::vector<std::string> names = {
        "01 plain.mp3",       "01 new\nline.mp3",        "01 \"double\" 'single'.mp3",
        "01 back\\slash.mp3", "01 \xff\xfe\x80 bad.mp3", "01 a is now b.mp3",
        "01 \\x41 escaped.mp3", "01 tab\tcr\r.mp3",      LongName(),
        EveryByte(),          "\"\"",                    " "};
    TestDir tmp;
    const std::string top = tmp / "top dir/\xe9\n'x'";
    tmp.create("top dir/\xe9\n'x'/keep");
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", top, 1765559702, &reason)) << reason;
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(journal.Record(top + "/" + names[i], top + "/new " + names[i],
                                   static_cast<dev_t>(i + 1), static_cast<ino_t>(1000 + i)));
    ASSERT_TRUE(journal.Close(&reason)) << reason;

    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.topDir, top);
    EXPECT_EQ(read.start.tv_sec, 1765559702);
    EXPECT_EQ(read.state, JournalState::kOffered);
    EXPECT_EQ(read.records, names.size());
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(entries[i].oldPath, top + "/" + names[i]) << i;
        EXPECT_EQ(entries[i].newPath, top + "/new " + names[i]) << i;
        EXPECT_EQ(entries[i].device, static_cast<dev_t>(i + 1));
        EXPECT_EQ(entries[i].inode, static_cast<ino_t>(1000 + i));
    }

    // A person can read it: the version line, the top folder, its identity and the start, then
    // the time and one line per record, in printable ASCII.
    const std::string text = TestDir::ReadFile(journal.Path());
    const std::vector<std::string> lines = Lines(text);
    struct stat topStat {};
    ASSERT_EQ(::stat(top.c_str(), &topStat), 0);
    std::string escapedTop;
    AppendEscaped(&escapedTop, tmp.path());
    escapedTop += "/top\\x20dir/\\xe9\\x0a\\x27x\\x27";
    ASSERT_GE(lines.size(), 6 + names.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{
                  "pelrin-journal 4", "top " + escapedTop,
                  "topid " + std::to_string(topStat.st_dev) + " " + std::to_string(topStat.st_ino),
                  "start 2025-12-12T17:15:02.000000000Z"}));
    // The folder once, then each record names the folder line by its offset.
    const std::size_t folderLine = text.find("\nfolder ") + 1;
    EXPECT_EQ(lines[4], "folder " + escapedTop);
    EXPECT_EQ(lines[5].rfind("at ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "move " + std::to_string(folderLine) + " 1 1000 01\\x20plain.mp3 new\\x2001\\x20plain.mp3");
    EXPECT_EQ(lines[7].rfind("move " + std::to_string(folderLine) + " 2 1001 ", 0), 0u) << lines[7];
    for (const char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
    // The name is made of the start time (UTC) and the process id.
    const std::string file = journal.Path().substr(journal.Path().rfind('/') + 1);
    EXPECT_EQ(file, "20251212T171502.000000-" + std::to_string(::getpid()) + ".journal");
}

// A record names one of the folder lines written last; a folder not among them is written again,
// and every record reads back with its whole paths.
TEST(JobJournal, RecordsOfManyFoldersNameTheirFolderLines)
{
    struct Case {
        const char* what;
        int folders;             // records go round these folders, twice
        std::size_t folderLines; // folder lines the journal holds then
    };
    const std::vector<Case> cases = {
        {"two folders in turn", 2, 2},
        {"as many as are remembered", static_cast<int>(kRecentFolderLines), kRecentFolderLines},
        {"more than are remembered", static_cast<int>(kRecentFolderLines) + 1,
         2 * (kRecentFolderLines + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir tmp;
        const std::string top = tmp / "top";
        tmp.create("top/keep");
        JobJournal journal;
        std::string reason;
        ASSERT_TRUE(journal.Create(tmp / "jobs", top, 1765559702, &reason)) << reason;
        std::vector<std::string> olds;
        for (int round = 0; round < 2; ++round) {
            for (int f = 0; f < c.folders; ++f) {
                const std::string folder = top + "/f" + std::to_string(f);
                olds.push_back(folder + "/0" + std::to_string(round) + " x.mp3");
                ASSERT_TRUE(journal.Record(olds.back(), folder + "/x" + std::to_string(round) + ".mp3", 1, 1));
            }
        }
        ASSERT_TRUE(journal.Close(&reason)) << reason;
        std::size_t folderLines = 0;
        for (const std::string& line : Lines(TestDir::ReadFile(journal.Path())))
            folderLines += line.starts_with("folder ") ? 1 : 0;
        EXPECT_EQ(folderLines, c.folderLines);
        std::vector<JournalEntry> entries;
        ASSERT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
        ASSERT_EQ(entries.size(), olds.size());
        for (std::size_t i = 0; i < olds.size(); ++i) {
            EXPECT_EQ(entries[i].oldPath, olds[i]);
            const std::string folder = olds[i].substr(0, olds[i].rfind('/'));
            EXPECT_EQ(entries[i].newPath, folder + "/x" + std::to_string(i < olds.size() / 2 ? 0 : 1) + ".mp3");
        }
    }
}

// Two folder workers, one in a big folder and one going through many small ones: the big folder's
// records come among the small folders' lines. Its folder line is written again once more than
// the remembered lines came after it (never only remembered as used again), so that every record
// names one of the last folder lines before it and the journal reads back whole.
TEST(JobJournal, ABigFolderAmongManySmallOnesHasItsLineWrittenAgain)
{
    TestDir tmp;
    const std::string top = tmp / "top";
    tmp.create("top/keep");
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", top, 1765559702, &reason)) << reason;
    const int small = 2 * static_cast<int>(kRecentFolderLines);
    std::vector<std::string> olds;
    for (int f = 0; f < small; ++f) {
        for (const std::string& folder : {top + "/big", top + "/s" + std::to_string(f)}) {
            olds.push_back(folder + "/0" + std::to_string(f) + " x.mp3");
            ASSERT_TRUE(journal.Record(olds.back(), folder + "/x" + std::to_string(f) + ".mp3", 1, 1));
        }
    }
    ASSERT_TRUE(journal.Close(&reason)) << reason;
    std::size_t bigLines = 0;
    for (const std::string& line : Lines(TestDir::ReadFile(journal.Path())))
        bigLines += line == "folder " + top + "/big" ? 1 : 0;
    EXPECT_GE(bigLines, 2u);
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), olds.size());
    for (std::size_t i = 0; i < olds.size(); ++i)
        EXPECT_EQ(entries[i].oldPath, olds[i]);
}

// A refusal that other records came before names its record's place: that rename is not taken
// back, the others are; one right after its record needs no place.
TEST(JobJournal, ARefusalAfterOtherRecordsNamesItsRecord)
{
    TestDir tmp;
    const std::string top = tmp / "top";
    tmp.create("top/keep");
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", top, 1765559702, &reason)) << reason;
    ASSERT_TRUE(journal.Record(top + "/a/01 x.mp3", top + "/a/x.mp3", 1, 1));
    const std::uint64_t refusedPlace = journal.LastRecordPlace();
    ASSERT_TRUE(journal.Record(top + "/b/02 y.mp3", top + "/b/y.mp3", 1, 2));
    ASSERT_TRUE(journal.Record(top + "/c/03 z.mp3", top + "/c/z.mp3", 1, 3));
    journal.RefusedAt(refusedPlace);
    ASSERT_TRUE(journal.Record(top + "/c/04 w.mp3", top + "/c/w.mp3", 1, 4));
    journal.Refused();
    ASSERT_TRUE(journal.Close(&reason)) << reason;

    const std::string text = TestDir::ReadFile(journal.Path());
    EXPECT_EQ(text.substr(refusedPlace, 5), "move ");
    EXPECT_NE(text.find("\nrefused " + std::to_string(refusedPlace) + "\n"), std::string::npos) << text;
    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.records, 2u);
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].oldPath, top + "/b/02 y.mp3");
    EXPECT_EQ(entries[1].oldPath, top + "/c/03 z.mp3");
}

// Only the newest 50 journals are kept; a job that renamed nothing leaves none; an undone journal
// is not offered again, and the job before it is.
TEST(JobJournal, NewestAreKeptAndUndoneOnesPassedOver)
{
    TestDir tmp;
    const std::string dir = tmp / "state/pelrin/jobs";
    std::string reason;
    // Started out of order: the names sort by start time, not by creation.
    std::vector<int> starts;
    for (int i = 0; i < kJournalsKept + 5; ++i)
        starts.push_back(i);
    std::shuffle(starts.begin(), starts.end(), std::mt19937(7));
    for (const int i : starts) {
        JobJournal journal;
        ASSERT_TRUE(journal.Create(dir, tmp.path(), 1000000 + i * 60, &reason)) << reason;
        ASSERT_TRUE(journal.Record(tmp / "01 A", tmp / "A", 1, static_cast<ino_t>(i)));
        ASSERT_TRUE(journal.Close(&reason));
    }
    {
        JobJournal nothing;
        ASSERT_TRUE(nothing.Create(dir, tmp.path(), 2000000000, &reason)) << reason;
        ASSERT_TRUE(nothing.Close(&reason));
    }

    std::vector<Journal> kept = ListJournals(dir);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kJournalsKept));
    std::vector<ino_t> inodes;
    for (const Journal& j : kept) {
        std::vector<JournalEntry> entries;
        ASSERT_TRUE(ReadJournalEntries(j.path, &entries, &reason)) << reason;
        inodes.push_back(entries.at(0).inode);
    }
    std::vector<ino_t> newest;
    for (int i = 5; i < kJournalsKept + 5; ++i)
        newest.push_back(static_cast<ino_t>(i));
    EXPECT_EQ(inodes, newest);   // oldest first, the five oldest gone

    Journal last;
    ASSERT_TRUE(LastUndoableJournal(dir, &last));
    EXPECT_EQ(last.path, kept.back().path);
    // Marked undone by hand: the job before it is offered next.
    {
        std::ofstream mark(last.path, std::ios::app);
        mark << "undone 2026-01-01T00:00:00Z\n";
    }
    ASSERT_TRUE(LastUndoableJournal(dir, &last));
    EXPECT_EQ(last.path, kept[kept.size() - 2].path);

    EXPECT_FALSE(LastUndoableJournal(tmp / "none", &last));
}

// A job still running holds its journal: an undo started meanwhile (from another process, here
// another open file description) must see it, and must not once the job has closed it.
TEST(JobJournal, AJournalIsInUseWhileItsJobRuns)
{
    TestDir state;
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(state.path(), state.path(), 1700000000, &reason)) << reason;
    ASSERT_TRUE(journal.Record(state / "01 a.mp3", state / "a.mp3", 1, 2));
    const std::string path = journal.Path();
    Journal read;
    EXPECT_TRUE(ReadJournal(path, &read, &reason)) << reason;
    EXPECT_EQ(read.state, JournalState::kRunning);
    EXPECT_FALSE(read.undoRunning);
    ASSERT_TRUE(journal.Close(&reason)) << reason;
    EXPECT_TRUE(ReadJournal(path, &read, &reason)) << reason;
    EXPECT_EQ(read.state, JournalState::kOffered);
}

// The folder given for a job is made normal as the journal records it: empty names and "." go,
// ".." is resolved (through a link as the system takes it), a link after the last ".." stays.
TEST(JobJournal, TheJobsFolderIsMadeNormal)
{
    TestDir tmp;
    tmp.create("real/music/keep");
    tmp.create("other/keep");
    ASSERT_EQ(::symlink((tmp / "real/music").c_str(), (tmp / "link").c_str()), 0);
    const std::string t = tmp.path();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/", "/"},
        {"//", "/"},
        {t + "//real/./music/", t + "/real/music"},
        {t + "/real/music/../../other", t + "/other"},
        {t + "/link/../music", t + "/real/music"},   // the link's parent, as the system has it
        {t + "/real/../link", t + "/link"},          // a link after the last ".." is kept
        {"/..", "/"},
        {"/../" + t.substr(1) + "/other", t + "/other"},
    };
    for (const auto& [given, normal] : rows) {
        SCOPED_TRACE(given);
        EXPECT_EQ(NormalTopDirectory(given), normal);
    }
}

// A job refuses to start where its own undo would refuse its journal: a folder that is not a
// normal path, a journals' folder others may write (also through a link). Nothing is made.
TEST(JobJournal, AJobTheUndoWouldRefuseDoesNotStart)
{
    TestDir tmp;
    tmp.create("music/01 A.mp3");
    JobJournal journal;
    std::string reason;
    EXPECT_FALSE(journal.Create(tmp / "jobs", tmp / "music/../music", &reason));
    EXPECT_EQ(reason, "the job's folder \"" + (tmp / "music/../music") +
                          "\" holds an empty name, \".\" or \"..\", so it can't be told which folder "
                          "it was");
    EXPECT_FALSE(journal.Create(tmp / "jobs", tmp.path() + "//music", &reason));

    tmp.create("shared/keep");
    ASSERT_EQ(::chmod((tmp / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::symlink((tmp / "shared").c_str(), (tmp / "linked").c_str()), 0);
    for (const std::string& dir : {tmp / "shared", tmp / "linked"}) {
        SCOPED_TRACE(dir);
        EXPECT_FALSE(journal.Create(dir, tmp / "music", &reason));
        EXPECT_EQ(reason, dir + " is not trusted: its folder may be written by others, so the "
                                "undo would refuse a journal in it");
    }
    EXPECT_EQ(tmp.list(), (std::vector<std::string>{"linked -> " + (tmp / "shared"), "music/",
                                                    "music/01 A.mp3", "shared/", "shared/keep"}));
}

// Sets an environment variable for a scope, or unsets it (value null); puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Whoever may write a folder above the journals' folder may put another one in its place: every
// folder from the journals' up to $XDG_STATE_HOME (or the home folder without it) must be the
// user's or root's and written by no one else, unless its sticky bit guards it. A job refuses to
// start, naming the folder, and the undo refuses a journal there. Folders above those are not
// looked at.
TEST(JobJournal, EveryFolderAboveTheJournalsUpToTheStateFolderIsTrusted)
{
    struct Row {
        const char* what;
        bool stateHome;       // $XDG_STATE_HOME set (else the home folder's .local/state)
        std::string folder;   // below the test's folder
        mode_t mode;
        uid_t owner;          // 0: as made
        bool trusted;
    };
    const std::vector<Row> rows = {
        {"the program's folder others may write", true, "state/pelrin", 0777, 0, false},
        {"the state folder its group may write", true, "state", 0775, 0, false},
        {"above the state folder: not looked at", true, "", 0777, 0, true},
        {"a sticky folder others may write", true, "state/pelrin", 01777, 0, true},
        {"a folder of another user", true, "state/pelrin", 0755, 4242, false},
        {"a sticky folder of another user", true, "state/pelrin", 01777, 4242, false},
        {"below the home folder, others may write", false, "home/.local", 0777, 0, false},
        {"the home folder its group may write", false, "home", 0770, 0, false},
        {"above the home folder: not looked at", false, "", 0777, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.owner != 0 && ::geteuid() != 0)
            continue;   // a folder of another user needs root to make
        TestDir t;
        const std::string state = row.stateHome ? t / "state" : t / "home/.local/state";
        ASSERT_EQ(std::system(("mkdir -p '" + state + "/pelrin/jobs'").c_str()), 0);
        t.create("music/01 A.mp3");
        const ScopedEnv home("HOME", (t / "home").c_str());
        const ScopedEnv stateHome("XDG_STATE_HOME", row.stateHome ? state.c_str() : nullptr);
        ASSERT_EQ(JournalDirectory(), state + "/pelrin/jobs");
        const std::string folder = row.folder.empty() ? t.path() : t / row.folder;
        if (row.owner != 0) {
            ASSERT_EQ(::chown(folder.c_str(), row.owner, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);

        JobJournal journal;
        std::string reason;
        EXPECT_EQ(journal.Create(JournalDirectory(), t / "music", &reason), row.trusted) << reason;
        if (!row.trusted) {
            const std::string why = row.owner != 0 ? "is not owned by you or root" : "may be written by others";
            EXPECT_EQ(reason, JournalDirectory() + " is not trusted: the folder " + folder +
                                  " above it " + why + ", so the undo would refuse a journal in it");
        }
        journal.Close(nullptr);

        // A journal there, as a job left it before the folder was changed.
        struct stat top {};
        ASSERT_EQ(::stat((t / "music").c_str(), &top), 0);
        const std::string path = JournalDirectory() + "/20261212T000000.000000-1.journal";
        testing::JournalText(t / "music", top.st_dev, top.st_ino)
            .Rename(top.st_dev, 1, t / "music/01 A.mp3", t / "music/A.mp3")
            .WriteTo(path);
        Journal read;
        EXPECT_EQ(ReadJournal(path, &read, &reason), row.trusted) << reason;
        if (!row.trusted) {
            EXPECT_NE(reason.find("the folder " + folder + " above it"), std::string::npos) << reason;
        }
        ::chmod(folder.c_str(), 0755);
    }
}

TEST(JobJournal, DirectoryFollowsXdgStateHome)
{
    if (!std::getenv("HOME"))
        GTEST_SKIP() << "HOME is not set";
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_STATE_HOME", "/some/state", 1);
    EXPECT_EQ(JournalDirectory(), "/some/state/pelrin/jobs");
    ::setenv("XDG_STATE_HOME", "relative", 1);   // not absolute: ignored
    EXPECT_EQ(JournalDirectory(), std::string(std::getenv("HOME")) + "/.local/state/pelrin/jobs");
    if (old)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

// ---- Job, then undo ----

struct TreeCase {
    const char* what;
    std::vector<std::string> entries;
    std::vector<Answer> answers;
};

TEST(Undo, GivesBackTheTreeByteForByte)
{
    const std::vector<TreeCase> cases = {
        {"collisions inside one batch",
         {"01 Song.mp3", "02 Song.mp3", "1 Song.mp3", "Song2.mp3"},
         {Provide("Song2"), Provide("Other"), Provide("Third")}},
        {"empty names with a provided name", {"123.mp3", "456.mp3", "sub/789"},
         {Provide("Alpha"), Provide("Beta"), Provide("Gamma")}},
        {"taken names, skipped or provided taken again",
         {"01 Taken.mp3", "Taken.mp3", "02 Kept.mp3", "Kept.mp3", "03 Free.mp3"},
         {Skip(), Provide("Kept")}},
        {"a directory holds the new name", {"01 Dir.mp3", "Dir.mp3/", "Dir.mp3/01 In.mp3"}, {}},
        {"renamed twice as the listing meets it again", {"02 01 Twice.mp3", "a/1 2 3 x.mp3"}, {}},
        {"hostile names",
         {"01 new\nline.mp3", "02 \xff\xfe.mp3", "03 it's \"q\" \\ x.mp3", "04 x is now y.mp3",
          LongName(), "06 tab\t.mp3", "sub dir/07 \x80.mp3"},
         {}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir tree, state, out;
        for (const std::string& entry : c.entries)
            tree.create(entry, "content of " + entry);
        const std::vector<std::string> before = Snapshot(tree);

        // Answers run out only if the walk asks more than expected; a spare Skip keeps the test
        // about the tree, and ScriptedQuestion reports any question beyond the script.
        const JobRun job = RunJob(tree.path(), state.path(), c.answers);
        ASSERT_GT(job.renamed, 0);
        // A refused rename (a taken name, a folder of the new name) is marked as such, so the
        // journal counts exactly the renames made: the number the undo question names.
        EXPECT_EQ(job.records, job.renamed);
        Journal recorded;
        std::string readReason;
        ASSERT_TRUE(ReadJournal(job.journalPath, &recorded, &readReason)) << readReason;
        EXPECT_EQ(static_cast<int>(recorded.records), job.renamed);
        ASSERT_NE(Snapshot(tree), before);

        const UndoRun undo = Undo(job.journalPath, out);
        EXPECT_EQ(Snapshot(tree), before);
        EXPECT_EQ(undo.result.renamedBack, job.renamed);
        EXPECT_EQ(undo.result.notRenamedBack, 0);
        EXPECT_TRUE(undo.result.stopReason.empty());
        EXPECT_EQ(undo.state.nrenamed, job.renamed);
        EXPECT_EQ(undo.state.nexamined, job.records);
        // One "is now" line per file (a name may itself hold a line end, so lines are not
        // counted), and no other kind of line.
        int isNow = 0;
        for (std::size_t at = undo.text.find("' is now '"); at != std::string::npos;
             at = undo.text.find("' is now '", at + 1))
            ++isNow;
        EXPECT_EQ(isNow, job.renamed);
        EXPECT_EQ(undo.text.find("was not renamed back"), std::string::npos) << undo.text;

        Journal marked;
        std::string reason;
        ASSERT_TRUE(ReadJournal(job.journalPath, &marked, &reason)) << reason;
        EXPECT_EQ(marked.state, JournalState::kUndone);
    }
}

// Files moved, replaced or deleted after the job, and an old name taken since, each get their
// line; nothing but the one file still in place is touched.
TEST(Undo, ReportsWhatChangedAndTouchesNothingElse)
{
    TestDir tree, state, out;
    const std::string t = tree.path();
    tree.createAll({"01 Moved.mp3", "02 Replaced.mp3", "03 Deleted.mp3", "04 Taken.mp3",
                    "05 Back.mp3", "sub/06 Gone.mp3"});
    const JobRun job = RunJob(t, state.path(), {});
    ASSERT_EQ(job.renamed, 6);

    ASSERT_EQ(::rename((tree / "Moved.mp3").c_str(), (tree / "Elsewhere.mp3").c_str()), 0);
    tree.create("fresh", "a new file");
    ASSERT_EQ(::rename((tree / "fresh").c_str(), (tree / "Replaced.mp3").c_str()), 0);
    ASSERT_EQ(::unlink((tree / "Deleted.mp3").c_str()), 0);
    tree.create("04 Taken.mp3", "came later");
    ASSERT_EQ(::rename((tree / "sub").c_str(), (tree / "moved sub").c_str()), 0);
    const std::vector<std::string> changed = Snapshot(tree);

    const UndoRun undo = Undo(job.journalPath, out);
    EXPECT_EQ(undo.result.renamedBack, 1);
    EXPECT_EQ(undo.result.notRenamedBack, 5);
    const std::set<std::string> lines(undo.lines.begin(), undo.lines.end());
    const std::set<std::string> expected = {
        "'" + t + "/Moved.mp3' was not renamed back to '" + t + "/01 Moved.mp3': it is no longer there",
        "'" + t + "/Replaced.mp3' was not renamed back to '" + t +
            "/02 Replaced.mp3': another file has that name now",
        "'" + t + "/Deleted.mp3' was not renamed back to '" + t +
            "/03 Deleted.mp3': it is no longer there",
        "'" + t + "/Taken.mp3' was not renamed back to '" + t + "/04 Taken.mp3': the old name is taken",
        "'" + t + "/Back.mp3' is now '" + t + "/05 Back.mp3'",
        "'" + t + "/sub/Gone.mp3' was not renamed back to '" + t +
            "/sub/06 Gone.mp3': it is no longer there",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(undo.lines.size(), expected.size());

    std::vector<std::string> after = changed;
    std::replace(after.begin(), after.end(), std::string("Back.mp3 = 05 Back.mp3"),
                 std::string("05 Back.mp3 = 05 Back.mp3"));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Snapshot(tree), after);
    EXPECT_EQ(tree.read("Replaced.mp3"), "a new file");
    EXPECT_EQ(tree.read("04 Taken.mp3"), "came later");
}

// A tree deeper than PATH_MAX: the job walks it by relative calls, and undo opens the directory
// one component at a time.
TEST(Undo, WorksBeyondPathMax)
{
    TestDir tree, state, out;
    const std::string component(200, 'd');
    FdHandle dir(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < 30; ++level) {
        ASSERT_EQ(::mkdirat(dir.get(), component.c_str(), 0700), 0);
        dir.reset(::openat(dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir);
    }
    FdHandle file(::openat(dir.get(), "01 Deep.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    file.reset();

    const JobRun job = RunJob(tree.path(), state.path(), {});
    ASSERT_EQ(job.renamed, 1);
    struct stat st {};
    ASSERT_EQ(::fstatat(dir.get(), "Deep.mp3", &st, AT_SYMLINK_NOFOLLOW), 0);

    const UndoRun undo = Undo(job.journalPath, out);
    EXPECT_EQ(undo.result.renamedBack, 1);
    EXPECT_EQ(::fstatat(dir.get(), "01 Deep.mp3", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_NE(::fstatat(dir.get(), "Deep.mp3", &st, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(undo.lines.size(), 1u);
    EXPECT_GT(undo.lines[0].size(), 2u * 30 * 201);

    // Clean up from the bottom: the fixture's removal uses full paths.
    for (int level = 0; level < 30; ++level) {
        ::unlinkat(dir.get(), "01 Deep.mp3", 0);
        FdHandle parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::unlinkat(parent.get(), component.c_str(), AT_REMOVEDIR), 0);
        dir = std::move(parent);
    }
}

// A job killed with SIGKILL before a placed rename, then undone, gives back the original tree:
// every record reached the kernel before its rename, and the record whose rename never happened
// is passed over.
TEST(Undo, JobKilledBeforeAPlacedRenameIsTakenBack)
{
    constexpr int kFiles = 3000;
    auto fill = [](const TestDir& tree) {
        for (int i = 0; i < kFiles; ++i)
            // Unique new names, and now and then one that is taken (asked, then skipped).
            tree.create("d" + std::to_string(i % 10) + "/" + std::to_string(i) +
                            (i % 500 == 0 ? std::string(" Dup.mp3") : " T" + std::to_string(i) + ".mp3"),
                        std::to_string(i));
    };
    auto job = [](const std::string& top, const std::string& journalDir) {
        RunJob(top, journalDir, std::vector<Answer>(kFiles, Skip()));
        return true;
    };
    auto check = [fill](const TestDir& tree, const TestDir& state) {
        TestDir fresh, out;
        fill(fresh);
        // The tree before the job, under this tree's name.
        std::vector<std::string> before = Snapshot(fresh);
        Journal journal;
        bool midway = false;
        if (LastUndoableJournal(state.path(), &journal)) {
            midway = Snapshot(tree) != before;
            const UndoRun undo = Undo(journal.path, out);
            EXPECT_EQ(undo.result.notRenamedBack, 0);
            for (const std::string& line : undo.lines)
                EXPECT_NE(line.find("' is now '"), std::string::npos) << line;
        }
        EXPECT_EQ(Snapshot(tree), before);
        return midway;
    };
    const testing::KilledJobs killed{fill, job, check};
    EXPECT_EQ(killed.Run(), killed.rounds);
}

} // namespace
} // namespace pelrin
