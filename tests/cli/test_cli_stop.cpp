// pelrin-cli stopped by a signal in the middle of a job, an undo and a dry run. The signal is placed
// without timing: standard output is a pipe of one page that the test leaves unread until the
// first byte arrives, so the program is held at its first full buffer of lines, with most of the
// tree still to do, when the signal is sent; then the test reads the rest.

#include "engine/testdir.h"
#include "platform/os/fileio.h"
#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pelrin::FdHandle;
using pelrin::testing::TestDir;

struct Stopped {
    int status = -1;       // the exit status, or 128 + the signal that ended it
    bool bySignal = false; // ended by the signal itself, not by exit()
    std::string out;
    std::string err;
};

// Everything fd gives until its end (the project's own reader).
std::string ReadAll(int fd)
{
    std::string text;
    pelrin::ReadAll(fd, &text);
    return text;
}

// Reads fd into *text until it holds what.
void ReadUntil(int fd, std::string* text, const std::string& what)
{
    char buffer[256];
    while (text->find(what) == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        text->append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs pelrin-cli with args and sends it each of signals once its first line has arrived, each
// after the one before it was heard (said on standard error).
Stopped RunAndSignal(const std::vector<std::string>& args, const std::vector<int>& signals)
{
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe");
    // The smallest pipe there is: the program waits on it after a page of lines.
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        std::vector<char*> argv{const_cast<char*>(PELRIN_CLI)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(PELRIN_CLI, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    FdHandle outRead(out[0]);
    FdHandle errRead(err[0]);
    Stopped result;
    char first = 0;
    if (::read(outRead.get(), &first, 1) == 1)
        result.out.push_back(first);
    for (const int signal : signals) {
        ::kill(pid, signal);
        ReadUntil(errRead.get(), &result.err, "pelrin-cli: stopping after the files in hand");
    }
    result.out += ReadAll(outRead.get());
    result.err += ReadAll(errRead.get());
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.bySignal = WIFSIGNALED(status);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int RunQuietly(const std::vector<std::string>& args)
{
    std::string command = PELRIN_CLI;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class CliStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        // Lines of about 140 bytes: ten buffers of standard output in all.
        for (int folder = 0; folder < 40; ++folder) {
            for (int file = 1; file <= 60; ++file)
                tree.create("folder " + std::to_string(folder) + "/" + (file < 10 ? "0" : "") +
                            std::to_string(file) + " A title long enough " + std::to_string(file) +
                            ".mp3");
        }
        before = tree.list();
    }

    TestDir home;
    TestDir tree;
    TestDir elsewhere;
    std::vector<std::string> before;
};

struct SignalCase {
    const char* what;
    int signal;
    int status;
};

class CliStopBySignal : public CliStop, public ::testing::WithParamInterface<SignalCase> {};

// A job stopped by a signal ends after the files in hand with the signal's status, its results
// whole and ended by the stopped line, and --undo gives the tree back exactly.
TEST_P(CliStopBySignal, JobEndsWithItsResultsWholeAndIsUndone)
{
    const SignalCase& row = GetParam();
    const std::string results = elsewhere / "results.txt";
    const Stopped run = RunAndSignal({"-q", "--skip", "-o", results, tree.path()}, {row.signal});
    EXPECT_FALSE(run.bySignal);
    EXPECT_EQ(run.status, row.status) << run.err;
    const std::string file = TestDir::ReadFile(results);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    EXPECT_TRUE(Lines(file).back().starts_with("The job was stopped by the user: ")) << file;
    EXPECT_TRUE(Lines(run.out).back().starts_with("The job was stopped by the user: "));
    // Every rename has its line, and the job stopped well before its end.
    const std::vector<std::string> after = tree.list();
    const int unchanged = static_cast<int>(std::count_if(after.begin(), after.end(), [&](const std::string& f) {
        return std::find(before.begin(), before.end(), f) != before.end();
    }));
    const int renamed = static_cast<int>(before.size()) - unchanged;
    EXPECT_EQ(Count(file, "' is now '"), renamed);
    EXPECT_GT(unchanged, 0);
    EXPECT_NE(run.err.find("the job was stopped"), std::string::npos) << run.err;

    EXPECT_EQ(RunQuietly({"--undo", "-y"}), 0);
    EXPECT_EQ(tree.list(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopBySignal,
                         ::testing::Values(SignalCase{"Ctrl_C", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.what);
                         });

// An undo stopped by Ctrl+C keeps what it did not look at; the next undo gives the rest back.
TEST_F(CliStop, UndoStoppedByCtrlCIsFinishedByTheNextUndo)
{
    ASSERT_EQ(RunQuietly({"--skip", tree.path()}), 0);
    ASSERT_NE(tree.list(), before);
    const Stopped run = RunAndSignal({"--undo", "-y", "-q"}, {SIGINT});
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(Lines(run.out).back().starts_with("The undo was stopped by the user: ")) << run.err;
    EXPECT_NE(tree.list(), before);
    EXPECT_EQ(RunQuietly({"--undo", "-y"}), 0);
    EXPECT_EQ(tree.list(), before);
}

// A dry run stopped by Ctrl+C says so and has renamed nothing.
TEST_F(CliStop, DryRunStoppedByCtrlCRenamesNothing)
{
    const Stopped run = RunAndSignal({"-n", "-q", tree.path()}, {SIGINT});
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(Lines(run.out).back().starts_with("The job was stopped by the user: "));
    EXPECT_EQ(tree.list(), before);
}

// A second Ctrl+C soon after the first ends the program at once, by the signal; the journal still
// lets the undo take every rename back.
TEST_F(CliStop, SecondCtrlCEndsAtOnceAndTheJobIsUndone)
{
    const Stopped run = RunAndSignal({"-q", "--skip", tree.path()}, {SIGINT, SIGINT});
    EXPECT_TRUE(run.bySignal);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(RunQuietly({"--undo", "-y"}), 0);
    EXPECT_EQ(tree.list(), before);
}

} // namespace
