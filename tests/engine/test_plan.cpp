// The dry run: the job's own walk and rule over PlannedRenames. On every tree of the table the plan
// leaves the tree as it was, and its lines, questions and failures are the real job's that follows.

#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/dirlisting.h"
#include "platform/os/handles.h"
#include "testdir.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace pelrin {
namespace {

using testing::TestDir;

// Collects the lines.
class StringOutput final : public ResultsOutput {
public:
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override
    {
        text += m_pending;
        m_pending.clear();
        return true;
    }
    std::string text;
};

// Reads each directory whole, in sorted order, when it is opened: both runs see the same listing
// and a renamed file does not come up again, whatever the file system does with new names.
class SnapshotSource final : public DirectorySource {
public:
    std::unique_ptr<DirectoryListing> Open(int parentFd, const char* name,
                                           bool followSymlink) override
    {
        FdHandle fd(::openat(parentFd, name,
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followSymlink ? 0 : O_NOFOLLOW)));
        if (!fd)
            return nullptr;
        auto listing = std::make_unique<Listing>();
        DirHandle again(::fdopendir(::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        while (const dirent* e = again ? ::readdir(again.get()) : nullptr) {
            const std::string entry = e->d_name;
            if (entry != "." && entry != "..")
                listing->entries.push_back({entry, e->d_type, e->d_ino});
        }
        std::sort(listing->entries.begin(), listing->entries.end());
        listing->fd = std::move(fd);
        return listing;
    }

private:
    struct Entry {
        std::string name;
        unsigned char type;
        ino_t ino;
        bool operator<(const Entry& other) const { return name < other.name; }
    };
    struct Listing final : DirectoryListing {
        bool Next(ListedEntry* entry) override
        {
            if (next == entries.size())
                return false;
            const Entry& e = entries[next++];
            *entry = {e.name.c_str(), e.type, e.ino};
            return true;
        }
        int Fd() const override { return fd.get(); }
        FdHandle fd;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
};

struct JobRun {
    std::string lines;
    int questions = 0;
    int notRenamed = 0;
    int renamed = 0;
};

JobRun RunJob(const std::string& top, bool planned)
{
    JobState state;
    state.typecode = {false, true, false, false};
    StringOutput out;
    state.fo = &out;
    SnapshotSource source;
    PlannedRenames plan;
    SkipEveryQuestion skip;
    RenamerHooks hooks;
    hooks.directories = &source;
    if (planned)
        hooks.target = &plan;
    Renamer renamer(state, skip, hooks);
    EXPECT_TRUE(renamer.ScanDirectoryTree(top));
    out.Flush();
    return {out.text, renamer.Questions(), renamer.NotRenamed(), state.nrenamed};
}

struct PlanCase {
    const char* what;
    std::vector<std::string> tree;
};

class DryRun : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DryRun, ChangesNothingAndWritesTheJobsLines)
{
    TestDir dir;
    dir.createAll(GetParam().tree);
    const std::vector<std::string> before = dir.list();

    const JobRun plan = RunJob(dir.path(), true);
    EXPECT_EQ(dir.list(), before) << "the dry run changed the tree";

    const JobRun real = RunJob(dir.path(), false);
    EXPECT_EQ(plan.lines, real.lines);
    EXPECT_EQ(plan.questions, real.questions);
    EXPECT_EQ(plan.notRenamed, real.notRenamed);
    EXPECT_EQ(plan.renamed, real.renamed);
    EXPECT_NE(real.lines, "");
    EXPECT_NE(dir.list(), before) << "the real job renamed nothing: the case shows nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, DryRun,
    ::testing::Values(
        // The second file wants the name the first one has just taken.
        PlanCase{"one new name for two files", {"01 Song.mp3", "02 Song.mp3", "03 Song.mp3"}},
        PlanCase{"nothing left of the name", {"123.mp3", "4 .mp3", "05 Kept.mp3"}},
        PlanCase{"name taken before the job", {"01 A.mp3", "A.mp3", "02 B.mp3"}},
        // A name given away by an earlier rename of the job is free for a later one.
        PlanCase{"a name freed by the job", {"3 Y.mp3", "5 3 Y.mp3"}},
        PlanCase{"a directory holds the new name", {"01 D.mp3", "D.mp3/", "sub/02 E.mp3", "sub/E.mp3/x", "03 F.mp3"}},
        PlanCase{"hostile names",
                 {"01 new\nline.mp3", "02 it's \"quoted\".mp3", "03 \xff\xfe bad.mp3",
                  "\xff/04 \\back.mp3", "05 'x'.mp3", "'x'.mp3"}},
        PlanCase{"nested folders, links not followed",
                 {"a/b/c/01 Deep.mp3", "a/b/Deep.mp3", "a/b/c/Deep.mp3", "a/b/02 Deep.mp3",
                  "loop -> a", "a/06 link.mp3 -> ../a/b/Deep.mp3"}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

} // namespace
} // namespace pelrin
