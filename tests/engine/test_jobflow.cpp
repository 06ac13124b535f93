// The one job flow of both faces, driven through a face of the test's own: the order of the face's
// calls, each refusal before anything is renamed or emptied, and the stopped line of a job a
// person stopped before its walk.

#include "engine/job/jobflow.h"
#include "engine/journal/journalreader.h"
#include "engine/journal/journal.h"
#include "engine/results/resultsoutput.h"
#include "scriptedquestion.h"
#include "support/testhome.h"
#include "testdir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::ScriptedQuestion;
using testing::TestDir;

class StringOutput final : public ResultsOutput {
public:
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override
    {
        text += Pending();
        Pending().clear();
        return true;
    }
    std::string text;
};

// Records the calls the flow makes; OpenResults fails when giveResults is false.
class RecordingFace final : public JobFace {
public:
    void Refuse(JobRefusal kind, const std::string& what, const std::string&) override
    {
        calls.push_back("refuse");
        refusal = kind;
        refused = what;
    }
    ResultsOutput* OpenResults(const JobState&, FileIdentity*) override
    {
        calls.push_back("open");
        return giveResults ? &out : nullptr;
    }
    ConflictQuestion& Question() override { return question; }
    void Walk(Renamer& renamer, const std::string& top) override
    {
        calls.push_back("walk");
        if (beforeWalk)
            beforeWalk();
        renamer.ScanDirectoryTree(top);
    }
    bool CloseResults() override
    {
        calls.push_back("close");
        return true;
    }
    void Finish(const JobEnd& end) override
    {
        calls.push_back("finish");
        renamed = end.state.nrenamed;
        journaled = end.journal != nullptr;
    }

    bool giveResults = true;
    std::function<void()> beforeWalk;
    std::vector<std::string> calls;
    JobRefusal refusal = JobRefusal::kNoHome;
    std::string refused;
    int renamed = -1;
    bool journaled = false;
    StringOutput out;
    ScriptedQuestion question;
};

JobRequest Mp3Job(const std::string& top)
{
    JobRequest request;
    request.topDir = top;
    request.typecode = {false, true, false, false};
    return request;
}

using Calls = std::vector<std::string>;

TEST(JobFlow, ATreeIsRenamedThroughEveryStepInOrderWithItsJournal)
{
    pelrin::test::FreshHome();
    TestDir tree;
    tree.createAll({"01 A.mp3", "sub/02 B.mp3", "03 C.txt"});
    RecordingFace face;
    JobState state;

    EXPECT_EQ(RunJob(Mp3Job(tree.path()), face, state), JobOutcome::kRan);

    EXPECT_EQ(face.calls, (Calls{"open", "walk", "close", "finish"}));
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"03 C.txt", "A.mp3", "sub/", "sub/B.mp3"}));
    EXPECT_EQ(face.renamed, 2);
    EXPECT_TRUE(face.journaled);
    EXPECT_EQ(ListJournals(JournalDirectory()).size(), 1u);
    EXPECT_NE(face.out.text.find("' is now '" + tree.path() + "/A.mp3'"), std::string::npos)
        << face.out.text;
}

// Each refusal comes before anything is renamed and before the results are opened, but for the
// results themselves, which come after the journal.
TEST(JobFlow, ARefusedJobRenamesNothing)
{
    struct Case {
        const char* what;
        std::function<std::string(const TestDir&)> top;   // the folder given
        bool untrustedJobs;
        bool giveResults;
        JobOutcome outcome;
        Calls calls;
    };
    const std::vector<Case> cases{
        {"no such folder", [](const TestDir& t) { return t / "missing"; }, false, true,
         JobOutcome::kRefused, {"refuse"}},
        {"a file, not a folder", [](const TestDir& t) { return t / "01 A.mp3"; }, false, true,
         JobOutcome::kRefused, {"refuse"}},
        {"a jobs folder others may write", [](const TestDir& t) { return t.path(); }, true, true,
         JobOutcome::kRefused, {"refuse"}},
        {"no results", [](const TestDir& t) { return t.path(); }, false, false,
         JobOutcome::kNoResults, {"open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pelrin::test::FreshHome();
        if (c.untrustedJobs) {
            const std::string jobs = JournalDirectory();
            std::filesystem::create_directories(jobs);
            ASSERT_EQ(::chmod(jobs.c_str(), 0777), 0);
        }
        TestDir tree;
        tree.createAll({"01 A.mp3", "sub/02 B.mp3"});
        const std::vector<std::string> before = tree.list();
        RecordingFace face;
        face.giveResults = c.giveResults;
        JobState state;

        EXPECT_EQ(RunJob(Mp3Job(c.top(tree)), face, state), c.outcome);

        EXPECT_EQ(face.calls, c.calls);
        EXPECT_EQ(tree.list(), before);
        if (c.outcome == JobOutcome::kRefused) {
            EXPECT_EQ(face.refusal, c.untrustedJobs ? JobRefusal::kJournal : JobRefusal::kTopFolder);
        }
    }
}

// A person's stop before the walk: nothing is renamed, the results end with the stopped line, the
// files are closed and the end is reported.
TEST(JobFlow, AJobStoppedBeforeItsWalkEndsWithTheStoppedLine)
{
    pelrin::test::FreshHome();
    TestDir tree;
    tree.createAll({"01 A.mp3", "sub/02 B.mp3"});
    const std::vector<std::string> before = tree.list();
    JobStop stop;
    JobRequest request = Mp3Job(tree.path());
    request.stop = &stop;
    RecordingFace face;
    face.beforeWalk = [&] { stop.Request(StopCause::kUser); };
    JobState state;

    EXPECT_EQ(RunJob(request, face, state), JobOutcome::kRan);

    EXPECT_EQ(face.calls, (Calls{"open", "walk", "close", "finish"}));
    EXPECT_EQ(tree.list(), before);
    EXPECT_EQ(face.renamed, 0);
    const std::string last = face.out.text.substr(face.out.text.rfind('\n', face.out.text.size() - 2) + 1);
    EXPECT_EQ(last.rfind("The job was stopped by the user: ", 0), 0u) << face.out.text;
}

} // namespace
} // namespace pelrin
