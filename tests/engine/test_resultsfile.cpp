#include "engine/resultsfile.h"

#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(ResultsFile, CloseReportsWriteErrors)
{
    ResultsFile file;
    ASSERT_TRUE(file.CreateAt("/dev/full", nullptr));
    file.Pending() = "does not fit\n";
    std::string reason;
    EXPECT_FALSE(file.Close(&reason));
    EXPECT_EQ(reason, "No space left on device");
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

TEST(ResultsFile, ReserveRefusesToPassTheFileSizeLimit)
{
    TestDir d;
    // The limit is set in a child, so that the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ResultsFile file;
        if (!file.Create(d.path(), nullptr) || !file.Reserve(4000))
            ::_exit(10);
        file.Pending().assign(4000, 'x');
        if (!file.Commit())
            ::_exit(11);
        if (file.Reserve(200))
            ::_exit(12);   // 4200 bytes would pass the limit
        if (file.Error() != "File too large")
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(d.read("results.txt").size(), 4000u);
}

} // namespace
} // namespace pelrin
