#include "engine/results/resultsfile.h"

#include "engine/testdir.h"
#include "platform/os/fileio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

TEST(ResultsFile, CreatesResultsTxtEmptyInTheDirectory)
{
    TestDir d;
    d.create("results.txt", "an earlier job");
    for (const std::string& dir : {d.path(), d.path() + "/"}) {
        SCOPED_TRACE(dir);
        ResultsFile file;
        ASSERT_TRUE(file.Create(dir, nullptr));
        EXPECT_EQ(file.Path(), d / "results.txt");
        EXPECT_EQ(d.read("results.txt"), "");   // truncated at once
        file.Pending() = "line\n";
        ASSERT_TRUE(file.Commit());
        EXPECT_TRUE(file.Close(nullptr));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(d.read("results.txt"), "line\n");
    }
}

TEST(ResultsFile, ClosesWhenDestroyed)
{
    TestDir d;
    {
        ResultsFile file;
        ASSERT_TRUE(file.Create(d.path(), nullptr));
        file.Pending() = "kept";
    }
    EXPECT_EQ(d.read("results.txt"), "kept");
}

TEST(ResultsFile, ReportsWhyItCannotBeCreated)
{
    TestDir d;
    d.create("results.txt/");
    struct Case {
        std::string dir;
        const char* reason;
    };
    const Case cases[] = {
        {d / "missing", "No such file or directory"},
        {d.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        ResultsFile file;
        std::string reason;
        EXPECT_FALSE(file.Create(c.dir, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.Close(nullptr));
    }
}

// A pipe whose reader went away once the results file was made: every write then fails.
class PipeWithoutReader {
public:
    PipeWithoutReader()
    {
        EXPECT_EQ(::pipe(m_fds), 0);
        m_oldPipeSignal = std::signal(SIGPIPE, SIG_IGN);
    }
    ~PipeWithoutReader()
    {
        ::close(m_fds[1]);
        std::signal(SIGPIPE, m_oldPipeSignal);
    }
    // The pipe's name for CreateAt.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fds[1]); }
    void CloseReader() { ::close(m_fds[0]); }

private:
    int m_fds[2] = {-1, -1};
    void (*m_oldPipeSignal)(int) = SIG_DFL;
};

TEST(ResultsFile, CloseReportsWriteErrors)
{
    PipeWithoutReader pipe;
    ResultsFile file;
    ASSERT_TRUE(file.CreateAt(pipe.Path(), nullptr));
    pipe.CloseReader();
    file.Pending() = "does not fit\n";
    std::string reason;
    EXPECT_FALSE(file.Close(&reason));
    EXPECT_EQ(reason, "Broken pipe");
}

// Closing hands the lines to the disk (fdatasync) after the last of them was written, so that a
// job's list survives a power cut; a flush that fails makes the close fail with its reason.
TEST(ResultsFile, CloseFlushesTheLinesToTheDiskAfterTheLast)
{
    for (const int flushError : {0, EIO}) {
        SCOPED_TRACE(flushError);
        TestDir d;
        ResultsFile file;
        ASSERT_TRUE(file.Create(d.path(), nullptr));
        const int fd = file.Descriptor();
        std::vector<std::string> flushed;   // what the file held at each flush of it
        SetFlushToDiskHookForTesting([&](int flushing) {
            if (flushing == fd)
                flushed.push_back(d.read("results.txt"));
            return flushError;
        });
        ASSERT_TRUE(file.Reserve(100));
        file.Pending() = "'a' is now 'b'\n";
        std::string reason;
        const bool closed = file.Close(&reason);
        SetFlushToDiskHookForTesting({});
        EXPECT_EQ(flushed, std::vector<std::string>{"'a' is now 'b'\n"});
        EXPECT_EQ(closed, flushError == 0);
        EXPECT_EQ(reason, flushError == 0 ? "" : std::strerror(EIO));
    }
}

// A device that refuses every write can't have room reserved ahead: it is refused when the file
// is made, before a job renames anything, and not at the first line.
TEST(ResultsFile, ADeviceThatRefusesEveryWriteIsRefusedWhenMade)
{
    ResultsFile file;
    std::string reason;
    EXPECT_FALSE(file.CreateAt("/dev/full", &reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.CreateAt("/dev/null", &reason)) << reason;
    EXPECT_TRUE(file.Close(&reason)) << reason;
}

TEST(ResultsFile, EachCommitReachesTheFileAtOnce)
{
    TestDir d;
    ResultsFile file;
    ASSERT_TRUE(file.Create(d.path(), nullptr));
    ASSERT_TRUE(file.Reserve(100));
    file.Pending() = "'a' is now 'b'\n";
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(d.read("results.txt"), "'a' is now 'b'\n");
    file.Pending() = "'c' is still 'c'\n";
    EXPECT_EQ(d.read("results.txt"), "'a' is now 'b'\n");   // pending lines wait for a commit
    ASSERT_TRUE(file.Close(nullptr));
    // The room reserved past the end is given back: the file is exactly its lines.
    EXPECT_EQ(d.read("results.txt"), "'a' is now 'b'\n'c' is still 'c'\n");
}

TEST(ResultsFile, ASecondJobOnTheSameFileIsRefusedAndChangesNothing)
{
    TestDir d;
    ResultsFile first;
    ASSERT_TRUE(first.Create(d.path(), nullptr));
    first.Pending() = "first job\n";
    ASSERT_TRUE(first.Commit());

    ResultsFile second;
    std::string reason;
    EXPECT_FALSE(second.Create(d.path(), &reason));
    EXPECT_TRUE(second.InUse());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(d.read("results.txt"), "first job\n");   // not emptied by the refused job

    ASSERT_TRUE(first.Close(nullptr));
    EXPECT_TRUE(second.Create(d.path(), nullptr));      // free again once the first is done
    EXPECT_FALSE(second.InUse());
}

// Runs body in a child whose files may grow to 4096 bytes (the test process keeps its own limit);
// its exit status is body's: 0 when every step went as it should, else the first step that did not.
int ExitOfChildWithSizeLimit(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(ResultsFile, ReserveRefusesToPassTheFileSizeLimit)
{
    TestDir d;
    EXPECT_EQ(ExitOfChildWithSizeLimit([&] {
                  ResultsFile file;
                  if (!file.Create(d.path(), nullptr) || !file.Reserve(4000))
                      return 10;
                  file.Pending().assign(4000, 'x');
                  if (!file.Commit())
                      return 11;
                  if (file.Reserve(200))
                      return 12;   // 4200 bytes would pass the limit
                  if (file.Error() != "File too large")
                      return 13;
                  return 0;
              }),
              0);
    EXPECT_EQ(d.read("results.txt").size(), 4000u);
}

// Folder workers' writers of one results file, each on a thread of its own: every line whole,
// each writer's lines in its order, and the room reserved past the end given back at the close.
TEST(ResultsFile, WorkersWritersKeepTheirLinesWholeAndInTheirOrder)
{
    TestDir d;
    ResultsFile file;
    ASSERT_TRUE(file.Create(d.path(), nullptr));
    constexpr int kWriters = 4;
    constexpr int kLines = 3000;
    std::vector<std::unique_ptr<ResultsOutput>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(file.ForWorker());
        ASSERT_TRUE(writers.back());
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&writer = *writers[w], w] {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "writer " + std::to_string(w) + " line " +
                                         std::to_string(i) + std::string(i % 97, '.') + "\n";
                if (!writer.Reserve(line.size()))
                    return;
                writer.Pending().append(line);
                if (!writer.Commit())
                    return;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    writers.clear();
    ASSERT_TRUE(file.Close(nullptr));

    std::istringstream text(d.read("results.txt"));
    std::vector<int> next(kWriters, 0);
    int lines = 0;
    for (std::string line; std::getline(text, line); ++lines) {
        int w = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &w, &i), 2) << line;
        ASSERT_TRUE(w >= 0 && w < kWriters) << line;
        EXPECT_EQ(i, next[w]) << line;
        EXPECT_EQ(line, "writer " + std::to_string(w) + " line " + std::to_string(i) +
                            std::string(i % 97, '.'));
        next[w] = i + 1;
    }
    EXPECT_EQ(lines, kWriters * kLines);   // nothing after the last line: no reserved room left
}

// A worker's failed write is the job's file's failure too, with its reason.
TEST(ResultsFile, AWorkersFailedWriteFailsTheFile)
{
    PipeWithoutReader pipe;
    ResultsFile file;
    ASSERT_TRUE(file.CreateAt(pipe.Path(), nullptr));
    pipe.CloseReader();
    std::unique_ptr<ResultsOutput> worker = file.ForWorker();
    ASSERT_TRUE(worker);
    worker->Pending() = "does not fit\n";
    EXPECT_FALSE(worker->Commit());
    EXPECT_EQ(worker->Error(), "Broken pipe");
    EXPECT_TRUE(file.Flush());   // nothing of its own to write
    EXPECT_EQ(file.Error(), "Broken pipe");
    std::string reason;
    EXPECT_FALSE(file.Close(&reason));
    EXPECT_EQ(reason, "Broken pipe");
}

// Room reserved by one writer and not yet written counts against the next writer's room.
TEST(ResultsFile, RoomPromisedToOneWriterIsNotGivenToAnother)
{
    TestDir d;
    EXPECT_EQ(ExitOfChildWithSizeLimit([&] {
                  ResultsFile file;
                  if (!file.Create(d.path(), nullptr))
                      return 10;
                  std::unique_ptr<ResultsOutput> first = file.ForWorker();
                  std::unique_ptr<ResultsOutput> second = file.ForWorker();
                  if (!first || !second || !first->Reserve(2000) || !second->Reserve(2000))
                      return 11;
                  if (file.Reserve(200))
                      return 12;   // 4200 bytes promised would pass the limit
                  first->Pending().assign(2000, 'x');
                  second->Pending().assign(2000, 'y');
                  if (!first->Commit() || !second->Commit())
                      return 13;
                  return 0;
              }),
              0);
    EXPECT_EQ(d.read("results.txt").size(), 4000u);
}

} // namespace
} // namespace pelrin
