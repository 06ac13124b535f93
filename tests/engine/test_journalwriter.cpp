// Writing the job journal through its shared mapping: the file grows ahead and is cut to its
// content when closed, the file-size limit stops a record instead of the process, and a job
// killed at any moment leaves whole records with every rename it made recorded.

#include "engine/journal/journal.h"
#include "engine/journal/journalreader.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "support/killedjob.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelrin {
namespace {

using testing::Answer;
using testing::ScriptedQuestion;
using testing::Skip;
using testing::TestDir;

// The whole lines of text (each ended by '\n'); what follows the last one is left out.
std::vector<std::string> WholeLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Every whole line is one the writer writes: the four header lines, then "folder", "at", "move"
// and "refused" lines. Returns the first line that is not, or empty.
std::string FirstStrangeLine(const std::vector<std::string>& lines)
{
    static const std::regex header[] = {
        std::regex("pelrin-journal 4"), std::regex("top [!-~]+"), std::regex("topid [0-9]+ [0-9]+"),
        std::regex("start [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{9}Z")};
    static const std::regex body("folder [!-~]+|at [0-9]+|move [0-9]+ [0-9]+ [0-9]+ [!-~]+ [!-~]+|refused");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_match(lines[i], i < 4 ? header[i] : body))
            return lines[i];
    }
    return {};
}

// The one journal in dir, or empty when there is none (or more than one).
std::string OnlyJournal(const std::string& dir)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().filename().string()[0] != '.')   // a journal still being made
            found.push_back(entry.path().string());
    }
    return found.size() == 1 ? found[0] : std::string();
}

// Records enough to make the file grow several times; while open it is longer than its content
// (NUL bytes), when closed it is exactly its content and reads back whole.
TEST(JournalWriter, GrowsAheadAndIsCutToItsContentWhenClosed)
{
    TestDir tmp;
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", tmp.path(), &reason)) << reason;
    const std::string padding(150, 'x');
    constexpr int kRecords = 20000;   // about 7 MB of records
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(journal.Record(tmp / ("01 " + padding + std::to_string(i)),
                                   tmp / (padding + std::to_string(i)), 7, 1000 + i))
            << i << ": " << journal.Error();

    const std::string running = TestDir::ReadFile(journal.Path());
    const std::size_t content = running.find('\0');
    ASSERT_NE(content, std::string::npos) << "no room allocated ahead";
    EXPECT_EQ(running.find_first_not_of('\0', content), std::string::npos);
    EXPECT_EQ(running[content - 1], '\n');

    ASSERT_TRUE(journal.Close(&reason)) << reason;
    const std::string closed = TestDir::ReadFile(journal.Path());
    EXPECT_EQ(closed, running.substr(0, content));
    const std::vector<std::string> lines = WholeLines(closed);
    EXPECT_EQ(FirstStrangeLine(lines), "");
    EXPECT_EQ(lines.at(4).rfind("folder ", 0), 0u);
    EXPECT_EQ(lines.at(5).rfind("at ", 0), 0u);

    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(ReadJournalEntries(journal.Path(), &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(entries.back().oldPath, tmp / ("01 " + padding + std::to_string(kRecords - 1)));
    EXPECT_EQ(entries.back().inode, static_cast<ino_t>(1000 + kRecords - 1));
}

// A journal is made under a hidden name and renamed once its header is in: a job killed while
// making one leaves only the hidden file, which no reader lists and the next job that renamed
// something removes, unless a job still holds it.
TEST(JournalWriter, HiddenJournalsOfKilledJobsAreRemovedUnlessHeld)
{
    TestDir jobs;
    jobs.create(".20250101T000000.000001-1.journal.tmp");
    jobs.create(".20250101T000000.000002-2.journal.tmp");
    FdHandle held(::open((jobs / ".20250101T000000.000002-2.journal.tmp").c_str(),
                         O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(jobs.path(), jobs.path(), &reason)) << reason;
    const std::string name = journal.Path().substr(jobs.path().size() + 1);
    EXPECT_EQ(name.front(), '2') << name;
    EXPECT_EQ(TestDir::ReadFile(journal.Path()).rfind("pelrin-journal 4\n", 0), 0u);
    ASSERT_TRUE(journal.Record(jobs / "01 a.mp3", jobs / "a.mp3", 1, 2));
    ASSERT_TRUE(journal.Close(&reason)) << reason;
    EXPECT_EQ(jobs.list(), (std::vector<std::string>{".20250101T000000.000002-2.journal.tmp", name}));
}

// Past the file-size limit the journal says "File too large" before the rename, and the process
// lives on even where SIGXFSZ would end it: the mapping never writes past the limit.
TEST(JournalWriter, FileSizeLimitRefusesARecordAndLeavesWholeOnes)
{
    TestDir tmp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        JobJournal journal;
        if (!journal.Create(tmp / "jobs", tmp.path(), nullptr))
            ::_exit(11);
        for (int i = 0; i < 10000; ++i) {
            if (!journal.Record(tmp / "01 a long enough name.mp3", tmp / "a long enough name.mp3",
                                1, i + 1))
                ::_exit(journal.Error() == "File too large" ? 0 : 12);
        }
        ::_exit(13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: limit, 11: create, 12: other error, 13: no limit met";
    const std::string text = TestDir::ReadFile(OnlyJournal(tmp / "jobs"));
    EXPECT_LE(text.size(), 64u * 1024);
    const std::string content = text.substr(0, text.find('\0'));
    EXPECT_EQ(content.back(), '\n');
    EXPECT_EQ(FirstStrangeLine(WholeLines(content)), "");
}

// A job killed with SIGKILL before a placed rename (its record stored, the rename not made): the
// journal holds only whole lines of the writer's kinds, and every file the job renamed has a
// whole record naming it with its identity.
TEST(JournalWriter, KilledJobLeavesWholeRecordsAndEveryRenameRecorded)
{
    constexpr int kFiles = 3000;
    auto fill = [](const TestDir& tree) {
        for (int i = 0; i < kFiles; ++i)
            tree.create("d" + std::to_string(i % 10) + "/" + std::to_string(i) + " T" +
                            std::to_string(i) + ".mp3");
    };
    auto job = [](const std::string& top, const std::string& journalDir) {
        JobState state;
        state.typecode = {true, false, false, false};
        JobJournal journal;
        if (!journal.Create(journalDir, top, nullptr))
            return false;
        ScriptedQuestion question(std::vector<Answer>(kFiles, Skip()));
        Renamer renamer(state, question, RenamerHooks{.recorder = &journal});
        return renamer.ScanDirectoryTree(top) && journal.Close(nullptr);
    };

    auto check = [](const TestDir& tree, const TestDir& state) {
        // The renamed files, found in the tree, with their identities.
        std::map<std::string, std::pair<dev_t, ino_t>> renamed;
        for (const std::string& entry : tree.list()) {
            const std::size_t slash = entry.rfind('/');
            if (entry.back() == '/' || entry[slash + 1] != 'T')
                continue;
            struct stat st {};
            EXPECT_EQ(::lstat((tree / entry).c_str(), &st), 0);
            renamed[tree / entry] = {st.st_dev, st.st_ino};
        }
        const std::string path = OnlyJournal(state.path());
        if (path.empty()) {
            EXPECT_TRUE(renamed.empty()) << "renames without a journal";
            return false;
        }
        const std::string text = TestDir::ReadFile(path);
        const std::string content = text.substr(0, text.find('\0'));
        EXPECT_EQ(FirstStrangeLine(WholeLines(content)), "");

        Journal read;
        std::vector<JournalEntry> entries;
        std::string reason;
        EXPECT_TRUE(ReadJournal(path, &read, &reason)) << reason;
        EXPECT_TRUE(ReadJournalEntries(path, &entries, &reason)) << reason;
        std::map<std::string, std::pair<dev_t, ino_t>> recorded;
        for (const JournalEntry& entry : entries)
            recorded[entry.newPath] = {entry.device, entry.inode};
        for (const auto& [name, identity] : renamed) {
            const auto it = recorded.find(name);
            EXPECT_NE(it, recorded.end()) << name << " was renamed without a record";
            if (it != recorded.end()) {
                EXPECT_EQ(it->second, identity) << name;
            }
        }
        return !renamed.empty() && static_cast<int>(renamed.size()) < kFiles;
    };
    const testing::KilledJobs killed{fill, job, check};
    EXPECT_EQ(killed.Run(), killed.rounds);
}

// The last record torn at every byte, as a kill leaves it: cut short there (the writer stores a
// record first byte to last, its line end last), or with a small hole there and later bytes of
// the same field stored (earlier writers stored a number's digits last first). Before the
// writer's room of NUL bytes, either reads as the first record alone, never as damage, and the
// torn record counts as no rename (it is stored before its rename). Cut there in a journal its
// job closed (no room after it), the record's rename was made: it is counted missing.
TEST(JournalWriter, ALastRecordTornAtAnyByteReadsAsCutShortNeverAsDamage)
{
    TestDir tmp;
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", tmp.path(), &reason)) << reason;
    auto content = [&] {
        const std::string text = TestDir::ReadFile(journal.Path());
        return text.substr(0, text.find('\0'));
    };
    ASSERT_TRUE(journal.Record(tmp / "01 A.mp3", tmp / "A.mp3", 7, 1001)) << journal.Error();
    const std::string first = content();
    // In a folder of its own, so that the torn record holds a folder line too.
    ASSERT_TRUE(journal.Record(tmp / "sub dir/2049 B.mp3", tmp / "sub dir/B.mp3", 2049, 123456789))
        << journal.Error();
    const std::string record = content().substr(first.size());
    ASSERT_TRUE(journal.Close(&reason)) << reason;
    ASSERT_EQ(record.rfind("folder ", 0), 0u) << record;

    const std::string path = tmp / "jobs/20261212T000000.000000-1.journal";
    auto readAs = [&](const std::string& text, std::uint64_t missing) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        Journal read;
        std::string why;
        ASSERT_TRUE(ReadJournal(path, &read, &why)) << why;
        EXPECT_FALSE(read.damaged);
        EXPECT_EQ(read.state, JournalState::kOffered);
        EXPECT_EQ(read.missing, missing);
        std::vector<JournalEntry> entries;
        ASSERT_TRUE(ReadJournalEntries(path, &entries, &why)) << why;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].inode, 1001u);
    };
    const std::string room(4096, '\0');
    for (std::size_t k = 0; k + 1 < record.size(); ++k) {
        SCOPED_TRACE("torn at byte " + std::to_string(k) + " of " + record);
        readAs(first + record.substr(0, k) + room, 0);
        if (k > 0)
            readAs(first + record.substr(0, k), 1);
        // Two bytes not stored, the rest of their field stored.
        const std::size_t fieldEnd = record.find_first_of(" \n", k + 2);
        if (fieldEnd != std::string::npos && fieldEnd > k + 2)
            readAs(first + record.substr(0, k) + std::string(2, '\0') +
                       record.substr(k + 2, fieldEnd - k - 2) + room,
                   0);
        if (::testing::Test::HasFailure())
            break;
    }
}

// A cut that takes a `refused PLACE` line but leaves the record it refuses: the count of lost
// renames comes from what the job knows it recorded and refused, not from the lines left, so it
// names exactly the rename made whose record went (not one too few), and the refused record
// left reads as one more record, which the undo passes over.
TEST(JournalWriter, ACutTakingARefusalButNotItsRecordCountsTheLostExactly)
{
    TestDir tmp;
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(tmp / "jobs", tmp.path(), &reason)) << reason;
    auto content = [&] {
        const std::string text = TestDir::ReadFile(journal.Path());
        return text.substr(0, text.find('\0'));
    };
    ASSERT_TRUE(journal.Record(tmp / "01 A.mp3", tmp / "A.mp3", 7, 1));
    ASSERT_TRUE(journal.Record(tmp / "02 B.mp3", tmp / "B.mp3", 7, 2));   // to be refused
    const std::uint64_t refusedPlace = journal.LastRecordPlace();
    ASSERT_TRUE(journal.Record(tmp / "03 C.mp3", tmp / "C.mp3", 7, 3));
    const std::size_t cutAt = content().size();
    journal.RefusedAt(refusedPlace);
    ASSERT_NE(content().find("refused " + std::to_string(refusedPlace) + "\n", cutAt), std::string::npos);
    ASSERT_TRUE(journal.Record(tmp / "04 D.mp3", tmp / "D.mp3", 7, 4));
    ASSERT_TRUE(journal.Record(tmp / "05 E.mp3", tmp / "E.mp3", 7, 5));
    ASSERT_EQ(::truncate(journal.Path().c_str(), static_cast<off_t>(cutAt)), 0);
    EXPECT_FALSE(journal.Close(&reason));
    EXPECT_EQ(reason, kJournalCutText);

    Journal read;
    ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
    EXPECT_EQ(read.records, 3u);
    EXPECT_EQ(read.lost, 2u);   // D and E; B was refused
}

// Another program cuts the journal while the job runs: the job stops before its next rename with
// a message that says so, the process lives (no SIGBUS ends it), every rename made has its results
// line, and closing says the journal is not whole instead of filling it out with NUL bytes.
// What is left of the journal then holds the records still whole in it and the count of the
// others: the header is written again where the cut took part of it.
TEST(JournalWriter, AJournalCutUnderARunningJobStopsTheJobCleanlyAndCountsTheLostRenames)
{
    struct Cut {
        const char* label;
        off_t size;           // what the journal is cut to
        int renamed;          // renames the job makes in all
        bool stoppedAtOnce;   // the job stops at the record after the cut
        bool afterTwo = false;  // size counts from the end of the second record
        std::uint64_t held = 0; // records the journal still holds
    };
    // Cut to nothing, the page under the next record is gone: the store is caught at once. Cut
    // within the page in use, the records stored there are lost to the file: the cut is seen when
    // the file is closed.
    const Cut cuts[] = {
        {"emptied", 0, 5, true},
        {"shrunk within its last page, into its header", 60, 40, false},
        {"shrunk within its last page, after two records", 10, 40, false, true, 2},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.label);
        TestDir tree, jobs, out;
        for (int i = 0; i < 40; ++i)
            tree.create(std::to_string(i + 10) + " Song" + std::to_string(i) + ".mp3");
        JobJournal journal;
        std::string reason;
        ASSERT_TRUE(journal.Create(jobs.path(), tree.path(), &reason)) << reason;
        ResultsFile results;
        ASSERT_TRUE(results.CreateAt(out / "results.txt", &reason)) << reason;
        JobState state;
        state.typecode = {false, true, false, false};
        state.fo = &results;
        int moves = 0;
        off_t afterTwo = 0;   // the journal's content after its second record
        RenameTestHooks hooks;
        hooks.beforeMove = [&] {
            if (++moves == 2)
                afterTwo = static_cast<off_t>(TestDir::ReadFile(journal.Path()).find('\0'));
            if (moves == 5) {
                ASSERT_EQ(::truncate(journal.Path().c_str(), cut.size + (cut.afterTwo ? afterTwo : 0)), 0);
            }
        };
        SetRenameTestHooks(hooks);
        ScriptedQuestion question;
        Renamer renamer(state, question, RenamerHooks{.recorder = &journal});
        const bool walked = renamer.ScanDirectoryTree(tree.path());
        SetRenameTestHooks({});
        EXPECT_EQ(state.nrenamed, cut.renamed);
        EXPECT_EQ(walked, !cut.stoppedAtOnce);
        if (cut.stoppedAtOnce) {
            EXPECT_EQ(renamer.Failure(), kJournalCutText);
        }
        EXPECT_FALSE(journal.Close(&reason));
        EXPECT_EQ(reason, kJournalCutText);
        EXPECT_TRUE(results.Close(&reason)) << reason;
        const std::vector<std::string> lines = WholeLines(TestDir::ReadFile(out / "results.txt"));
        const auto renamedLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("' is now '") != std::string::npos;
        });
        EXPECT_EQ(renamedLines, cut.renamed);
        Journal read;
        ASSERT_TRUE(ReadJournal(journal.Path(), &read, &reason)) << reason;
        EXPECT_EQ(read.records + read.lost, static_cast<std::uint64_t>(cut.renamed));
        EXPECT_EQ(read.records, cut.held);
        EXPECT_EQ(read.state, JournalState::kOffered);
    }
}

} // namespace
} // namespace pelrin
