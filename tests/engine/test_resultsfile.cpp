#include "engine/resultsfile.h"

#include "engine/testdir.h"

#include <gtest/gtest.h>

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
        std::fputs("line\n", file.Stream());
        EXPECT_TRUE(file.Close(nullptr));
        EXPECT_EQ(file.Stream(), nullptr);
        EXPECT_EQ(d.read("results.txt"), "line\n");
    }
}

TEST(ResultsFile, ClosesWhenDestroyed)
{
    TestDir d;
    {
        ResultsFile file;
        ASSERT_TRUE(file.Create(d.path(), nullptr));
        std::fputs("kept", file.Stream());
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
        EXPECT_EQ(file.Stream(), nullptr);
        EXPECT_TRUE(file.Close(nullptr));
    }
}

TEST(ResultsFile, CloseReportsWriteErrors)
{
    ResultsFile file;
    ASSERT_TRUE(file.CreateAt("/dev/full", nullptr));
    std::fputs("does not fit\n", file.Stream());
    std::string reason;
    EXPECT_FALSE(file.Close(&reason));
    EXPECT_EQ(reason, "No space left on device");
}

} // namespace
} // namespace pelrin
