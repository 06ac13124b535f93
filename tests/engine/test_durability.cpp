// What a job leaves when things go wrong or the tree is unkind: trees deeper than a path can be
// long or than the open-file limit, a job killed in the middle, a results file that fills its disk.

#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "platform/os/handles.h"
#include "support/killedjob.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::ScriptedQuestion;
using testing::TestDir;

constexpr std::array<bool, 4> kMp3{false, true, false, false};

// Makes a chain of `levels` directories named `name` below top, opening each relative to the one
// above (the full path may be longer than any path the system takes), with the file "01 Song.mp3"
// in every level. Returns the full path of the deepest directory as a string.
std::string MakeChain(const std::string& top, const std::string& name, int levels)
{
    FdHandle dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path = top;
    for (int i = 0; i < levels; ++i) {
        EXPECT_EQ(::mkdirat(dir.get(), name.c_str(), 0755), 0);
        FdHandle next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(next);
        FdHandle file(::openat(next.get(), "01 Song.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        EXPECT_TRUE(file);
        dir = std::move(next);
        path += "/" + name;
    }
    return path;
}

// For each level of a chain made by MakeChain: the name of its file now ("" when there is none).
std::vector<std::string> ChainFiles(const std::string& top, const std::string& name, int levels)
{
    std::vector<std::string> files;
    FdHandle dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels; ++i) {
        FdHandle next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (::fstatat(next.get(), "Song.mp3", &st, AT_SYMLINK_NOFOLLOW) == 0)
            files.push_back("Song.mp3");
        else if (::fstatat(next.get(), "01 Song.mp3", &st, AT_SYMLINK_NOFOLLOW) == 0)
            files.push_back("01 Song.mp3");
        else
            files.push_back("");
        dir = std::move(next);
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs body in a child process and returns its exit status (or 128 + the signal that ended it).
template <typename Body>
int InChild(Body body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Durability, ATreeDeeperThanAPathCanBeLongIsRenamedCompletely)
{
    TestDir tree;
    TestDir out;
    const std::string name(200, 'd');
    const int levels = 30;   // about 6,000 bytes of path
    const std::string deepest = MakeChain(tree.path(), name, levels);
    ASSERT_GT(deepest.size(), 4096u);

    JobState state;
    state.typecode = kMp3;
    ScriptedQuestion question;
    ResultsFile results;
    ASSERT_TRUE(results.CreateAt(out / "results.txt", nullptr));
    state.fo = &results;
    Renamer renamer(state, question);
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    ASSERT_TRUE(results.Close(nullptr));

    EXPECT_EQ(state.nrenamed, levels);
    EXPECT_EQ(renamer.NotSearched(), 0);
    EXPECT_EQ(ChainFiles(tree.path(), name, levels), std::vector<std::string>(levels, "Song.mp3"));
    // The deepest file's line names its whole path.
    const std::string text = TestDir::ReadFile(out / "results.txt");
    EXPECT_NE(text.find("'" + deepest + "/01 Song.mp3' is now '" + deepest + "/Song.mp3'\n"),
              std::string::npos);
}

TEST(Durability, ATreeDeeperThanTheOpenFileLimitSaysWhereItStopped)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime checks memory through a pipe of its own; with every descriptor taken
    // it takes sound objects for broken ones. The plain build runs this test.
    GTEST_SKIP() << "needs file descriptors that the sanitizers' runtime would take";
#endif
    TestDir tree;
    TestDir out;
    const int levels = 60;
    MakeChain(tree.path(), "d", levels);
    // The hard limit is lowered in a child, so that raising the soft one cannot help.
    const int status = InChild([&] {
        rlimit limit{40, 40};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 10;
        JobState state;
        state.typecode = kMp3;
        ScriptedQuestion question;
        ResultsFile results;
        if (!results.CreateAt(out / "results.txt", nullptr))
            return 11;
        state.fo = &results;
        Renamer renamer(state, question);
        const bool walked = renamer.ScanDirectoryTree(tree.path());
        results.Close(nullptr);
        return walked && renamer.NotSearched() == 1 ? 0 : 12;
    });
    ASSERT_EQ(status, 0);

    // Every level down to the one that could not be opened is renamed; that one has its line and
    // nothing below it was touched.
    const std::vector<std::string> files = ChainFiles(tree.path(), "d", levels);
    const std::vector<std::string> lines = Lines(TestDir::ReadFile(out / "results.txt"));
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    const std::string tail = "' was not searched: Too many open files";
    ASSERT_TRUE(last.ends_with(tail)) << last;
    const std::string notSearched = last.substr(1, last.size() - 1 - tail.size());
    const int searched = static_cast<int>((notSearched.size() - tree.path().size()) / 2) - 1;
    ASSERT_GT(searched, 10);
    ASSERT_LT(searched, levels);
    for (int i = 0; i < levels; ++i)
        EXPECT_EQ(files[i], i < searched ? "Song.mp3" : "01 Song.mp3") << "level " << i;
    EXPECT_EQ(static_cast<int>(lines.size()), searched + 1);
}

// The results of a killed job: whole lines only, and every file renamed on disk
// has its line, but at most one (the rename in flight).
void CheckKilledJob(const TestDir& tree, const std::string& resultsPath, int files)
{
    std::string text = TestDir::ReadFile(resultsPath);
    // Each write holds whole lines. The kernel copies a buffered write page by page and lets a
    // fatal signal end it between two pages, so a process killed inside the one write that
    // crosses a page boundary of the file leaves that write cut exactly at the boundary; no cut
    // can fall anywhere else.
    if (!text.empty() && text.back() != '\n') {
        ASSERT_EQ(text.size() % 4096, 0u) << "the file ends in the middle of a line";
        text.erase(text.rfind('\n') + 1);
    }
    std::set<std::string> logged;
    for (const std::string& line : Lines(text)) {
        // A renamed file that the listing delivers again gets an "is still" line (a recheck).
        const std::size_t mid = line.find("' is now '");
        const bool still = line.find("' is still '") != std::string::npos;
        ASSERT_TRUE(line.starts_with("'" + tree.path() + "/") && (mid != std::string::npos || still) &&
                    line.ends_with("'"))
            << line;
        if (mid != std::string::npos)
            logged.insert(line.substr(mid + 10, line.size() - mid - 11));
    }
    int renamedOnDisk = 0;
    int unlogged = 0;
    for (int i = 0; i < files; ++i) {
        const std::string renamed = tree / ("Song " + std::to_string(i) + ".mp3");
        struct stat st;
        if (::lstat(renamed.c_str(), &st) != 0)
            continue;
        ++renamedOnDisk;
        if (!logged.count(renamed))
            ++unlogged;
    }
    EXPECT_LE(unlogged, 1) << renamedOnDisk << " renamed, " << logged.size() << " logged";
    EXPECT_GE(static_cast<int>(logged.size()), renamedOnDisk - 1);
}

// Killed before its 2nd, a middle and its last rename (the child stops itself there and the
// parent kills it): the renames made are exactly those before, and each has its whole line.
TEST(Durability, AJobKilledAtAnyMomentLeavesAWholeRecord)
{
    const int files = 4000;
    for (const int n : {2, files / 2, files}) {
        SCOPED_TRACE("killed before rename " + std::to_string(n));
        TestDir tree;
        TestDir out;
        for (int i = 0; i < files; ++i)
            tree.create("0" + std::to_string(i) + " Song " + std::to_string(i) + ".mp3", "x");
        const bool killed = testing::RunAndKillBeforeRename(n, [&] {
            JobState state;
            state.typecode = kMp3;
            ScriptedQuestion question;
            ResultsFile results;
            if (!results.CreateAt(out / "results.txt", nullptr))
                ::_exit(11);
            state.fo = &results;
            Renamer(state, question).ScanDirectoryTree(tree.path());
        });
        ASSERT_TRUE(killed);
        CheckKilledJob(tree, out / "results.txt", files);
        int renamed = 0;
        for (const std::string& entry : tree.list())
            renamed += entry.starts_with("Song ");
        EXPECT_EQ(renamed, n - 1);
        int renameLines = 0;
        for (const std::string& line : Lines(TestDir::ReadFile(out / "results.txt")))
            renameLines += line.find("' is now '") != std::string::npos;
        EXPECT_EQ(renameLines, n - 1);
    }
}

// A question that tells the parent it is open and then waits, as a user who never answers.
class HangingQuestion final : public ConflictQuestion {
public:
    explicit HangingQuestion(int fd) : m_fd(fd) {}
    void Ask(JobState&) override
    {
        const char byte = 'q';
        if (::write(m_fd, &byte, 1) != 1)
            ::_exit(20);
        ::pause();
    }

private:
    int m_fd;
};

TEST(Durability, AJobKilledWhileAQuestionIsOpenKeepsEveryLine)
{
    TestDir tree;
    TestDir out;
    const int files = 300;
    for (int i = 0; i < files; ++i)
        tree.create("0" + std::to_string(i) + " Song " + std::to_string(i) + ".mp3", "x");
    tree.create("123.mp3");   // nothing left of its name: a question
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    FdHandle readEnd(pipeFds[0]);
    FdHandle writeEnd(pipeFds[1]);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        JobState state;
        state.typecode = kMp3;
        HangingQuestion question(writeEnd.get());
        ResultsFile results;
        if (!results.CreateAt(out / "results.txt", nullptr))
            ::_exit(11);
        state.fo = &results;
        Renamer(state, question).ScanDirectoryTree(tree.path());
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(readEnd.get(), &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    CheckKilledJob(tree, out / "results.txt", files);
    // With the question open nothing was in flight: every rename so far has its line.
    int renamed = 0;
    for (const std::string& entry : tree.list())
        renamed += entry.starts_with("Song ");
    int renameLines = 0;
    for (const std::string& line : Lines(TestDir::ReadFile(out / "results.txt")))
        renameLines += line.find("' is now '") != std::string::npos;
    EXPECT_EQ(renameLines, renamed);
}

// Runs a job whose results file lies on a file system with little room; returns the child's
// status. Every rename made must have its line and the job must say that it stopped.
int JobOnAFullDisk(const TestDir& tree, const std::string& resultsPath)
{
    return InChild([&] {
        JobState state;
        state.typecode = kMp3;
        ScriptedQuestion question;
        ResultsFile results;
        if (!results.CreateAt(resultsPath, nullptr))
            return 11;
        state.fo = &results;
        Renamer renamer(state, question);
        const bool walked = renamer.ScanDirectoryTree(tree.path());
        results.Close(nullptr);
        if (walked || !renamer.Stopped())
            return 12;
        if (renamer.Failure() != "No space left on device" &&
            renamer.Failure() != "File too large")
            return 13;
        return state.nrenamed > 0 ? 0 : 14;
    });
}

TEST(Durability, AFullDiskStopsTheJobBeforeARenameWithoutItsLine)
{
    TestDir tree;
    TestDir disk;
    const int files = 2000;
    const std::string padding(150, 'x');
    for (int i = 0; i < files; ++i)
        tree.create("0" + std::to_string(i) + " " + padding + std::to_string(i) + ".mp3", "x");

    // A small tmpfs when the test may mount one, else a file-size limit.
    const bool mounted =
        ::geteuid() == 0 && ::mount("pelrin-test", disk.path().c_str(), "tmpfs", 0, "size=64k") == 0;
    int status = 0;
    if (mounted) {
        status = JobOnAFullDisk(tree, disk / "results.txt");
    } else {
        status = InChild([&] {
            rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return JobOnAFullDisk(tree, disk / "results.txt");
        });
    }
    const std::string text = TestDir::ReadFile(disk / "results.txt");
    if (mounted)
        ::umount(disk.path().c_str());
    ASSERT_EQ(status, 0) << "11: results file, 12: not stopped, 13: reason, 14: nothing renamed";

    std::set<std::string> logged;
    for (const std::string& line : Lines(text))
        logged.insert(line.substr(line.find("' is now '") + 10));
    int renamed = 0;
    for (const std::string& entry : tree.list()) {
        if (entry.front() == '0')
            continue;
        ++renamed;
        EXPECT_TRUE(logged.count(tree / entry + "'")) << entry << " has no line";
    }
    EXPECT_GT(renamed, 0);
    EXPECT_LT(renamed, files);
    EXPECT_EQ(static_cast<int>(logged.size()), renamed);
}

} // namespace
} // namespace pelrin
