// Renaming without replacing: each of the three ways, forced in turn.

#include "platform/os/renamenoreplace.h"

#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

class RenameNoReplaceTest : public ::testing::TestWithParam<RenameMethod> {
protected:
    void SetUp() override { SetRenameTestHooks(Hooks()); }
    void TearDown() override { SetRenameTestHooks({}); }

    // Hooks that make the rename take the method under test.
    RenameTestHooks Hooks() const
    {
        RenameTestHooks hooks;
        hooks.refuseFlag = GetParam() != RenameMethod::kNoReplaceFlag;
        hooks.refuseLink = GetParam() == RenameMethod::kCheckThenRename;
        return hooks;
    }

    bool Rename(const std::string& from, const std::string& to, std::string* reason)
    {
        RenameMethod used{};
        const bool done = RenameNoReplace(d / from, d / to, reason, &used);
        EXPECT_EQ(used, GetParam());
        return done;
    }

    TestDir d;
};

TEST_P(RenameNoReplaceTest, MovesToAFreeName)
{
    d.create("old", "content");
    std::string reason = "untouched";
    EXPECT_TRUE(Rename("old", "new", &reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(d.list(), std::vector<std::string>{"new"});
    EXPECT_EQ(d.read("new"), "content");
}

TEST_P(RenameNoReplaceTest, RefusesEveryKindOfExistingTarget)
{
    struct Case {
        const char* label;
        const char* target;
    };
    const Case cases[] = {
        {"file", "target"},
        {"directory", "target/"},
        {"dangling symbolic link", "target -> nowhere"},
        {"symbolic link to a directory", "target -> dir"},
        {"hard link to the same file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDir local;
        local.create("old", "mine");
        local.create("dir/");
        if (c.target)
            local.create(c.target);
        else
            ASSERT_EQ(::link((local / "old").c_str(), (local / "target").c_str()), 0);
        const std::vector<std::string> before = local.list();
        std::string reason;
        RenameMethod used{};
        EXPECT_FALSE(RenameNoReplace(local / "old", local / "target", &reason, &used));
        EXPECT_EQ(used, GetParam());
        EXPECT_EQ(reason, "File exists");
        EXPECT_EQ(local.list(), before);
        EXPECT_EQ(local.read("old"), "mine");
    }
}

TEST_P(RenameNoReplaceTest, RenamesASymbolicLinkAsTheLink)
{
    d.createAll({"file", "link -> file", "dangling -> nowhere"});
    EXPECT_TRUE(Rename("link", "renamed", nullptr));
    EXPECT_TRUE(Rename("dangling", "still dangling", nullptr));
    EXPECT_EQ(d.list(), (std::vector<std::string>{"file", "renamed -> file",
                                                  "still dangling -> nowhere"}));
}

TEST_P(RenameNoReplaceTest, ReportsAMissingSource)
{
    std::string reason;
    EXPECT_FALSE(Rename("missing", "new", &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_TRUE(d.list().empty());
}

TEST_P(RenameNoReplaceTest, RefusesPathsWithNulBytes)
{
    d.create("a");
    std::string reason;
    EXPECT_FALSE(RenameNoReplace(d / "a", d / std::string("b\0c", 3), &reason));
    EXPECT_EQ(reason, "Invalid argument");
    EXPECT_EQ(d.list(), std::vector<std::string>{"a"});
}

INSTANTIATE_TEST_SUITE_P(EachMethod, RenameNoReplaceTest,
                         ::testing::Values(RenameMethod::kNoReplaceFlag, RenameMethod::kLinkUnlink,
                                           RenameMethod::kCheckThenRename),
                         [](const ::testing::TestParamInfo<RenameMethod>& info) -> std::string {
                             switch (info.param) {
                             case RenameMethod::kNoReplaceFlag: return "Flag";
                             case RenameMethod::kLinkUnlink: return "LinkUnlink";
                             case RenameMethod::kCheckThenRename: return "CheckThenRename";
                             }
                             return "Unknown";
                         });

TEST(RenameNoReplace, UsesTheFlagWhenNothingIsForced)
{
    TestDir d;
    d.create("a");
    RenameMethod used = RenameMethod::kCheckThenRename;
    EXPECT_TRUE(RenameNoReplace(d / "a", d / "b", nullptr, &used));
    EXPECT_EQ(used, RenameMethod::kNoReplaceFlag);
}

// A target that appears right before the move is kept by the two atomic ways. (The last resort
// checks first and renames then: that gap stays open.)
TEST(RenameNoReplace, ATargetThatAppearsJustBeforeTheMoveIsKept)
{
    for (const bool refuseFlag : {false, true}) {
        SCOPED_TRACE(refuseFlag ? "hard link and unlink" : "no-replace flag");
        TestDir d;
        d.create("old", "mine");
        int calls = 0;
        RenameTestHooks hooks;
        hooks.refuseFlag = refuseFlag;
        hooks.beforeMove = [&] {
            ++calls;
            d.create("new", "theirs");
        };
        SetRenameTestHooks(hooks);
        std::string reason;
        RenameMethod used{};
        EXPECT_FALSE(RenameNoReplace(d / "old", d / "new", &reason, &used));
        SetRenameTestHooks({});
        EXPECT_EQ(used, refuseFlag ? RenameMethod::kLinkUnlink : RenameMethod::kNoReplaceFlag);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reason, "File exists");
        EXPECT_EQ(d.read("new"), "theirs");
        EXPECT_EQ(d.read("old"), "mine");
    }
}

} // namespace
} // namespace pelrin
