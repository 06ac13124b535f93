// Renaming without replacing: each of the three ways, forced in turn.

#include "platform/os/renamenoreplace.h"

#include "engine/job/renamer.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

class RenameNoReplaceTest : public ::testing::TestWithParam<RenameMethod> {
protected:
    // The hooks are installed before every test and reset to an empty RenameTestHooks afterwards,
    // so a forced refusal never carries into the next test or into the non-fixture tests below.
    void SetUp() override { SetRenameTestHooks(Hooks()); }
    void TearDown() override { SetRenameTestHooks({}); }

    // Hooks that make the rename take the method under test.
    RenameTestHooks Hooks() const
    {
        RenameTestHooks hooks;
        // Each way is forced by refusing the ways tried before it. With kNoReplaceFlag nothing is
        // refused. With kLinkUnlink only the flag is refused. With kCheckThenRename both the flag
        // and hard links are refused, which leaves the last resort.
        hooks.refuseFlag = GetParam() != RenameMethod::kNoReplaceFlag;
        hooks.refuseLink = GetParam() == RenameMethod::kCheckThenRename;
        return hooks;
    }

    // Resolves both names inside the temporary directory and checks that the way actually used
    // matches the parameter, so a rename that succeeds by the wrong way still fails the test.
    bool Rename(const std::string& from, const std::string& to, std::string* reason)
    {
        RenameMethod used{};
        const bool done = RenameNoReplace(d / from, d / to, reason, &used);
        EXPECT_EQ(used, GetParam());
        return done;
    }

    // The temporary directory that every relative name resolves in: `d / name` builds the full
    // path.
    TestDir d;
};

TEST_P(RenameNoReplaceTest, MovesToAFreeName)
{
    d.create("old", "content");
    // The reason is preset to a sentinel, so the check below proves that a successful rename
    // leaves it alone.
    std::string reason = "untouched";
    EXPECT_TRUE(Rename("old", "new", &reason));
    EXPECT_EQ(reason, "untouched");
    // Only "new" is listed, so the source name is gone rather than kept as a second link to the
    // file.
    EXPECT_EQ(d.list(), std::vector<std::string>{"new"});
    EXPECT_EQ(d.read("new"), "content");
}

TEST_P(RenameNoReplaceTest, RefusesEveryKindOfExistingTarget)
{
    // Each case names what already sits at the target. In the strings, a trailing "/" means a
    // directory and " -> x" means a symbolic link to x. A null target means a hard link to the
    // source itself, made with link(2) below.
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
        // Each case gets a fresh directory, so one case's leftovers can never become the next
        // case's target.
        TestDir local;
        local.create("old", "mine");
        // "dir/" exists in every case, so the "target -> dir" case links to a real directory.
        local.create("dir/");
        if (c.target)
            local.create(c.target);
        else
            ASSERT_EQ(::link((local / "old").c_str(), (local / "target").c_str()), 0);
        // This snapshot lets the check below prove that nothing was created, removed or left
        // behind, such as an extra link from the link-and-unlink way.
        const std::vector<std::string> before = local.list();
        std::string reason;
        RenameMethod used{};
        EXPECT_FALSE(RenameNoReplace(local / "old", local / "target", &reason, &used));
        EXPECT_EQ(used, GetParam());
        // The reason is the system's text for EEXIST, whatever the kind of target and whichever
        // way was forced.
        EXPECT_EQ(reason, "File exists");
        EXPECT_EQ(local.list(), before);
        EXPECT_EQ(local.read("old"), "mine");
    }
}

TEST_P(RenameNoReplaceTest, RenamesASymbolicLinkAsTheLink)
{
    // One link points to a file and one points nowhere. Both must move as links, with their
    // targets unchanged and not followed.
    d.createAll({"file", "link -> file", "dangling -> nowhere"});
    // A null reason pointer is accepted when the caller does not want the text.
    EXPECT_TRUE(Rename("link", "renamed", nullptr));
    EXPECT_TRUE(Rename("dangling", "still dangling", nullptr));
    EXPECT_EQ(d.list(), (std::vector<std::string>{"file", "renamed -> file",
                                                  "still dangling -> nowhere"}));
}

TEST_P(RenameNoReplaceTest, ReportsAMissingSource)
{
    std::string reason;
    EXPECT_FALSE(Rename("missing", "new", &reason));
    // The error text is the one for ENOENT, and nothing is created in the empty directory.
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_TRUE(d.list().empty());
}

TEST_P(RenameNoReplaceTest, RefusesPathsWithNulBytes)
{
    d.create("a");
    std::string reason;
    // The target name holds an embedded NUL, so it cannot pass as a C string. The call is refused
    // with EINVAL's text and the directory is unchanged. The method out-parameter is omitted here,
    // so the way used is not checked.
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
                             // Reached only for a value outside the three enumerators; it keeps
                             // the name generator returning on every path.
                             return "Unknown";
                         });

TEST(RenameNoReplace, UsesTheFlagWhenNothingIsForced)
{
    TestDir d;
    d.create("a");
    // The variable is preset to a different way, so the check shows the call really wrote the flag
    // way into it.
    RenameMethod used = RenameMethod::kCheckThenRename;
    EXPECT_TRUE(RenameNoReplace(d / "a", d / "b", nullptr, &used));
    EXPECT_EQ(used, RenameMethod::kNoReplaceFlag);
}

// A target that appears right before the move is kept by the two atomic ways. (The last resort
// checks first and renames then: that gap stays open.)
TEST(RenameNoReplace, ATargetThatAppearsJustBeforeTheMoveIsKept)
{
    // Only the two atomic ways run here. Check-then-rename is left out because the target could
    // appear between its check and its rename.
    for (const bool refuseFlag : {false, true}) {
        SCOPED_TRACE(refuseFlag ? "hard link and unlink" : "no-replace flag");
        TestDir d;
        d.create("old", "mine");
        int calls = 0;
        RenameTestHooks hooks;
        hooks.refuseFlag = refuseFlag;
        // beforeMove runs just before the move step. Creating "new" there stands for another
        // process taking the name in that instant. Counting the calls shows the hook ran exactly
        // once.
        hooks.beforeMove = [&] {
            ++calls;
            d.create("new", "theirs");
        };
        SetRenameTestHooks(hooks);
        std::string reason;
        RenameMethod used{};
        EXPECT_FALSE(RenameNoReplace(d / "old", d / "new", &reason, &used));
        SetRenameTestHooks({});
        // refuseLink stays false here, so refusing the flag lands on link-and-unlink.
        EXPECT_EQ(used, refuseFlag ? RenameMethod::kLinkUnlink : RenameMethod::kNoReplaceFlag);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reason, "File exists");
        // Neither file is touched: "new" keeps the intruder's content and "old" keeps its own.
        EXPECT_EQ(d.read("new"), "theirs");
        EXPECT_EQ(d.read("old"), "mine");
    }
}

// A file system that refuses the flag (and one that refuses hard links too): the refusal is met
// once and kept, every later rename goes straight to the way that works, and nothing is replaced.
struct RefusingFileSystem {
    const char* label;
    bool refuseFlag;
    bool refuseLink;
    RenameMethod works;
};
// Each entry gives the refusals to force and the way that should end up doing the renames.
const RefusingFileSystem kRefusing[] = {
    {"no flag", true, false, RenameMethod::kLinkUnlink},
    {"no flag, no hard links", true, true, RenameMethod::kCheckThenRename},
};

TEST(RenameNoReplace, ARefusedWayIsTriedOnceAndNeverAgain)
{
    for (const RefusingFileSystem& fs : kRefusing) {
        SCOPED_TRACE(fs.label);
        TestDir d;
        d.createAll({"1 a", "2 b", "3 c"});
        d.create("c", "theirs");
        // Counts every attempt of each way, across all three calls.
        std::map<RenameMethod, int> tried;
        RenameTestHooks hooks;
        hooks.refuseFlag = fs.refuseFlag;
        hooks.refuseLink = fs.refuseLink;
        hooks.tried = [&](RenameMethod method) { ++tried[method]; };
        SetRenameTestHooks(hooks);
        // One record of refusals shared by all three calls. The first call meets the refusal and
        // notes it in this record, and the later calls read it and skip the refused way.
        RenameRefusals learned;
        RenameMethod used{};
        // RenameNoReplaceAt returns 0 on success and an errno value otherwise, as the EEXIST check
        // on the third call shows.
        EXPECT_EQ(RenameNoReplaceAt(AT_FDCWD, (d / "1 a").c_str(), (d / "a").c_str(), &used, &learned), 0);
        EXPECT_EQ(RenameNoReplaceAt(AT_FDCWD, (d / "2 b").c_str(), (d / "b").c_str(), &used, &learned), 0);
        EXPECT_EQ(used, fs.works);
        // The target "c" already exists, so this third rename must be refused by the way that
        // works.
        EXPECT_EQ(RenameNoReplaceAt(AT_FDCWD, (d / "3 c").c_str(), (d / "c").c_str(), &used, &learned),
                  EEXIST);
        SetRenameTestHooks({});
        // The flag is tried once over three calls. Links are tried once when refused, otherwise
        // once per call (3). Check-then-rename then takes all 3 calls, or none.
        EXPECT_EQ(tried[RenameMethod::kNoReplaceFlag], 1);
        EXPECT_EQ(tried[RenameMethod::kLinkUnlink], fs.refuseLink ? 1 : 3);
        EXPECT_EQ(tried[RenameMethod::kCheckThenRename], fs.refuseLink ? 3 : 0);
        // "3 c" stays under its old name and "c" keeps the other content, so the refusing way
        // replaced nothing.
        EXPECT_EQ(d.list(), (std::vector<std::string>{"3 c", "a", "b", "c"}));
        EXPECT_EQ(d.read("c"), "theirs");
    }
}

// Links refused for one file only (EMLINK: too many links to it) say nothing about the next file.
TEST(RenameNoReplace, ALinkRefusedForOneFileIsTriedForTheNext)
{
    TestDir d;
    d.createAll({"1 a", "2 b"});
    RenameRefusals learned;
    // The flag refusal is preset, so both calls start at link-and-unlink. No link refusal is
    // forced, so both links succeed.
    learned.flag = true;
    int links = 0;
    RenameTestHooks hooks;
    // Adds one only for link-and-unlink attempts; the flag is never attempted because of the
    // preset refusal.
    hooks.tried = [&](RenameMethod method) { links += method == RenameMethod::kLinkUnlink; };
    SetRenameTestHooks(hooks);
    EXPECT_EQ(RenameNoReplaceAt(AT_FDCWD, (d / "1 a").c_str(), (d / "a").c_str(), nullptr, &learned), 0);
    EXPECT_EQ(RenameNoReplaceAt(AT_FDCWD, (d / "2 b").c_str(), (d / "b").c_str(), nullptr, &learned), 0);
    SetRenameTestHooks({});
    EXPECT_EQ(links, 2);
    // A successful link leaves the link refusal unset, so each later file tries links again.
    EXPECT_FALSE(learned.link);
    EXPECT_EQ(d.list(), (std::vector<std::string>{"a", "b"}));
}

// A whole job on such a file system asks once, whatever the number of files and folders.
TEST(RenameNoReplace, AJobLearnsTheRefusalOnce)
{
    for (const RefusingFileSystem& fs : kRefusing) {
        SCOPED_TRACE(fs.label);
        TestDir d;
        // The files with leading digits are 01, 02, 03 and 04. Of these, "x/y/04 d.mp3" wants
        // "d.mp3", which exists, so the scripted Skip leaves it and 3 are renamed.
        d.createAll({"01 a.mp3", "02 b.mp3", "x/03 c.mp3", "x/y/04 d.mp3", "x/y/d.mp3"});
        std::map<RenameMethod, int> tried;
        RenameTestHooks hooks;
        hooks.refuseFlag = fs.refuseFlag;
        hooks.refuseLink = fs.refuseLink;
        hooks.tried = [&](RenameMethod method) { ++tried[method]; };
        SetRenameTestHooks(hooks);
        JobState state;
        // Selects mp3 files only, using the same order as kMp3 in the renaming-rule tests.
        state.typecode = {false, true, false, false};
        // The one scripted answer is a Skip, for the name taken in x/y.
        testing::ScriptedQuestion question({testing::Skip()});
        Renamer renamer(state, question);
        EXPECT_TRUE(renamer.ScanDirectoryTree(d.path()));
        SetRenameTestHooks({});
        EXPECT_EQ(state.nrenamed, 3);
        EXPECT_EQ(tried[RenameMethod::kNoReplaceFlag], 1);
        // There are four rename attempts, one per file with leading digits, including the refused
        // one for "04 d.mp3". The flag is still attempted only once in the whole job.
        EXPECT_EQ(tried[RenameMethod::kLinkUnlink], fs.refuseLink ? 1 : 4);
        EXPECT_EQ(tried[RenameMethod::kCheckThenRename], fs.refuseLink ? 4 : 0);
        EXPECT_EQ(d.list(), (std::vector<std::string>{"a.mp3", "b.mp3", "x/", "x/c.mp3", "x/y/",
                                                      "x/y/04 d.mp3", "x/y/d.mp3"}));
    }
}

} // namespace
} // namespace pelrin
