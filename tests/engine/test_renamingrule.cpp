// The renaming rule for one file: the extension filter, the new name, the questions, the counts
// and the results file.

#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "platform/os/renamenoreplace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::Answer;
using testing::NoAnswer;
using testing::Provide;
using testing::ScriptedQuestion;
using testing::Skip;
using testing::TestDir;

using Types = std::array<bool, 4>;
// The four flags select, in order: all files, then mp3, m4a and m4p. The tables show this: kAll
// renames ".dat" and extensionless names, and kM4a matches ".m4a" but not ".mp3".
constexpr Types kAll{true, false, false, false};
constexpr Types kMp3{false, true, false, false};
constexpr Types kM4a{false, false, true, false};
constexpr Types kM4p{false, false, false, true};
constexpr Types kNone{false, false, false, false};

// One job over a temporary tree whose results file lies outside the tree.
JobState StateWithTypes(Types types)
{
    // The state is otherwise default, so its counts start at zero and no results stream is set
    // until RuleJob attaches one.
    JobState state;
    state.typecode = types;
    return state;
}

// The members are declared so that tree, out, state, question and results all exist before the
// renamer, which is built last from state and question.
class RuleJob {
public:
    // The job's types are set before its renamer is made, which reads them once.
    explicit RuleJob(Types types, std::vector<Answer> answers = {})
        : state(StateWithTypes(types)), question(std::move(answers))
    {
        // The results file is created in a separate directory, so it never shows up in tree.list()
        // and is never a candidate for renaming.
        EXPECT_TRUE(results.CreateAt(out / "results.txt", nullptr));
        state.fo = &results;
    }

    // Takes a path relative to the tree and hands the full path to the renamer.
    bool HaveFile(const std::string& rel) { return renamer.HaveFile(tree / rel); }

    // Closes the results file and gives its whole text with the tree's path as "{D}".
    std::string Results()
    {
        // The file is closed before reading, so all written lines are on disk.
        EXPECT_TRUE(results.Close(nullptr));
        // The stream is cleared so the renamer never writes to the closed file.
        state.fo = nullptr;
        return TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
    }

    TestDir tree;
    TestDir out;
    JobState state;
    ScriptedQuestion question;
    ResultsFile results;
    Renamer renamer{state, question};
};

// One row of the rule table: the setup, the scripted answers, and everything expected afterwards.
struct RuleCase {
    const char* label;
    std::vector<std::string> entries;   // created first; the first one is handed to HaveFile
    Types types;
    std::vector<Answer> answers;
    std::vector<std::string> after;     // the whole tree afterwards
    std::string results;                // the whole results file, "{D}" for the directory
    // Counts only files that pass the extension filter: the "type not selected" rows expect 0.
    int examined;
    int renamed;
    std::vector<int> questions;         // errorkey of every question asked
};

// Example: in "01   Big  Song  .mp3", the first run of ASCII digits is removed with the spaces
// around the name, giving "Big  Song.mp3". In "questions", 1 marks an empty remaining name and 2
// marks a taken name.
const RuleCase kRuleCases[] = {
    {"digits and a space go", {"131416 Joe35.mp3"}, kMp3, {}, {"Joe35.mp3"},
     "'{D}131416 Joe35.mp3' is now '{D}Joe35.mp3'\n", 1, 1, {}},
    {"type not selected", {"131416 Joe35.dat"}, kMp3, {}, {"131416 Joe35.dat"}, "", 0, 0, {}},
    {"all files selected", {"131416 Joe35.dat"}, kAll, {}, {"Joe35.dat"},
     "'{D}131416 Joe35.dat' is now '{D}Joe35.dat'\n", 1, 1, {}},
    {"no digit: still", {"Joe35.mp3"}, kMp3, {}, {"Joe35.mp3"},
     "'{D}Joe35.mp3' is still '{D}Joe35.mp3'\n", 1, 0, {}},
    {"four digits", {"1999 Song.mp3"}, kMp3, {}, {"Song.mp3"},
     "'{D}1999 Song.mp3' is now '{D}Song.mp3'\n", 1, 1, {}},
    {"dash stays", {"01 - Song.mp3"}, kMp3, {}, {"- Song.mp3"},
     "'{D}01 - Song.mp3' is now '{D}- Song.mp3'\n", 1, 1, {}},
    {"a dot left in front would hide the file", {"01.Song.mp3"}, kMp3, {}, {"01.Song.mp3"},
     "'{D}01.Song.mp3' was not renamed: the new name '{D}.Song.mp3' would hide the file\n", 1, 0, {}},
    {"underscore stays", {"01_Song.mp3"}, kMp3, {}, {"_Song.mp3"},
     "'{D}01_Song.mp3' is now '{D}_Song.mp3'\n", 1, 1, {}},
    {"only the first run of digits", {"12 34 Song.mp3"}, kMp3, {}, {"34 Song.mp3"},
     "'{D}12 34 Song.mp3' is now '{D}34 Song.mp3'\n", 1, 1, {}},
    {"nine is a digit too", {"9 Lives.mp3"}, kMp3, {}, {"Lives.mp3"},
     "'{D}9 Lives.mp3' is now '{D}Lives.mp3'\n", 1, 1, {}},
    {"inner spaces stay", {"01   Big  Song  .mp3"}, kMp3, {}, {"Big  Song.mp3"},
     "'{D}01   Big  Song  .mp3' is now '{D}Big  Song.mp3'\n", 1, 1, {}},
    {"tab is not stripped", {"01\tSong.mp3"}, kMp3, {}, {"\tSong.mp3"},
     "'{D}01\tSong.mp3' is now '{D}\tSong.mp3'\n", 1, 1, {}},
    {"upper-case extension kept", {"131416 Joe35.MP3"}, kMp3, {}, {"Joe35.MP3"},
     "'{D}131416 Joe35.MP3' is now '{D}Joe35.MP3'\n", 1, 1, {}},
    {"mixed-case extension kept", {"02 Joe.Mp3"}, kMp3, {}, {"Joe.Mp3"},
     "'{D}02 Joe.Mp3' is now '{D}Joe.Mp3'\n", 1, 1, {}},
    {"m4a", {"01 Song.m4a"}, kM4a, {}, {"Song.m4a"},
     "'{D}01 Song.m4a' is now '{D}Song.m4a'\n", 1, 1, {}},
    {"m4p", {"01 Song.M4P"}, kM4p, {}, {"Song.M4P"},
     "'{D}01 Song.M4P' is now '{D}Song.M4P'\n", 1, 1, {}},
    {"mp3 is not m4a", {"01 Song.mp3"}, kM4a, {}, {"01 Song.mp3"}, "", 0, 0, {}},
    {"nothing selected", {"01 Song.mp3"}, kNone, {}, {"01 Song.mp3"}, "", 0, 0, {}},
    {"last dot starts the extension", {"01 a.b.mp3"}, kMp3, {}, {"a.b.mp3"},
     "'{D}01 a.b.mp3' is now '{D}a.b.mp3'\n", 1, 1, {}},
    {"no extension, mp3 selected", {"07 Intro"}, kMp3, {}, {"07 Intro"}, "", 0, 0, {}},
    {"no extension, all files", {"07 Intro"}, kAll, {}, {"Intro"},
     "'{D}07 Intro' is now '{D}Intro'\n", 1, 1, {}},
    {"leading space is not a digit", {" 01 Song.mp3"}, kMp3, {}, {" 01 Song.mp3"},
     "'{D} 01 Song.mp3' is still '{D} 01 Song.mp3'\n", 1, 0, {}},
    {"Arabic-Indic digit is not a digit", {"\xd9\xa1 Song.mp3"}, kMp3, {}, {"\xd9\xa1 Song.mp3"},
     "'{D}\xd9\xa1 Song.mp3' is still '{D}\xd9\xa1 Song.mp3'\n", 1, 0, {}},
    {"empty name: still", {".mp3"}, kMp3, {}, {".mp3"}, "'{D}.mp3' is still '{D}.mp3'\n", 1, 0, {}},
    {"invalid UTF-8 kept byte for byte", {"01 \xff\xfe.mp3"}, kMp3, {}, {"\xff\xfe.mp3"},
     "'{D}01 \xff\xfe.mp3' is now '{D}\xff\xfe.mp3'\n", 1, 1, {}},
    {"only digits, skip", {"123.mp3"}, kMp3, {Skip()}, {"123.mp3"}, "", 1, 0, {1}},
    {"digits and spaces leave nothing", {"12 .mp3"}, kMp3, {Provide("Track")}, {"Track.mp3"},
     "'{D}12 .mp3' is now '{D}Track.mp3'\n", 1, 1, {1}},
    {"no name, no extension, provide", {"07"}, kAll, {Provide("Seven")}, {"Seven"},
     "'{D}07' is now '{D}Seven'\n", 1, 1, {1}},
    {"name taken, skip", {"02 Song.mp3", "Song.mp3"}, kMp3, {Skip()}, {"02 Song.mp3", "Song.mp3"},
     "", 1, 0, {2}},
    {"name taken, no answer", {"02 Song.mp3", "Song.mp3"}, kMp3, {NoAnswer()},
     {"02 Song.mp3", "Song.mp3"}, "", 1, 0, {2}},
    {"name taken, provide", {"02 Song.mp3", "Song.mp3"}, kMp3, {Provide("Song 2")},
     {"Song 2.mp3", "Song.mp3"}, "'{D}02 Song.mp3' is now '{D}Song 2.mp3'\n", 1, 1, {2}},
    {"provided name used as typed", {"02 Song.mp3", "Song.mp3"}, kMp3, {Provide(" 7 Up ")},
     {" 7 Up .mp3", "Song.mp3"}, "'{D}02 Song.mp3' is now '{D} 7 Up .mp3'\n", 1, 1, {2}},
    {"provided name gets the extension again", {"123.mp3"}, kMp3, {Provide("Song.mp3")},
     {"Song.mp3.mp3"}, "'{D}123.mp3' is now '{D}Song.mp3.mp3'\n", 1, 1, {1}},
    {"empty provided name is refused", {"123.mp3"}, kMp3, {Provide("")}, {"123.mp3"},
     "'{D}123.mp3' was not renamed to '{D}.mp3': the new name is empty or only spaces\n", 1, 0, {1}},
    {"provided name of spaces is refused", {"123.mp3"}, kMp3, {Provide("  ")}, {"123.mp3"},
     "'{D}123.mp3' was not renamed to '{D}  .mp3': the new name is empty or only spaces\n", 1, 0, {1}},
    {"provided name with a leading dot would hide the file", {"123.mp3"}, kMp3, {Provide(".x")},
     {"123.mp3"}, "'{D}123.mp3' was not renamed: the new name '{D}.x.mp3' would hide the file\n", 1, 0,
     {1}},
    {"a dangling link takes the name", {"02 Song.mp3", "Song.mp3 -> nowhere"}, kMp3, {Skip()},
     {"02 Song.mp3", "Song.mp3 -> nowhere"}, "", 1, 0, {2}},
    {"provided name with a slash is refused", {"123.mp3", "sub/"}, kMp3, {Provide("sub/x")},
     {"123.mp3", "sub/"}, "'{D}123.mp3' was not renamed to '{D}sub/x.mp3': a name may not contain '/': the file would leave its directory\n",
     1, 0, {1}},
    {"provided name leading upward is refused", {"123.mp3"}, kMp3, {Provide("../x")}, {"123.mp3"},
     "'{D}123.mp3' was not renamed to '{D}../x.mp3': a name may not contain '/': the file would leave its directory\n", 1, 0, {1}},
    {"empty name without extension is refused", {"07"}, kAll, {Provide("")}, {"07"},
     "'{D}07' was not renamed to '{D}': the new name is empty or only spaces\n", 1, 0, {1}},
    {"name with a NUL byte is refused", {"123.mp3"}, kMp3, {Provide(std::string("a\0b", 3))},
     {"123.mp3"}, "'{D}123.mp3' was not renamed to '{D}a': a name may not contain a NUL character\n",
     1, 0, {1}},
    {"provided name taken after all", {"123.mp3", "x.mp3"}, kMp3, {Provide("x")},
     {"123.mp3", "x.mp3"}, "'{D}123.mp3' was not renamed to '{D}x.mp3': File exists\n", 1, 0, {1}},
    {"a directory of the new name", {"01 Song.mp3", "Song.mp3/"}, kMp3, {},
     {"01 Song.mp3", "Song.mp3/"}, "'{D}01 Song.mp3' was not renamed to '{D}Song.mp3': File exists\n",
     1, 0, {}},
    {"a symbolic link to a file is renamed as a link", {"01 l.mp3 -> t.mp3", "t.mp3"}, kMp3, {},
     {"l.mp3 -> t.mp3", "t.mp3"}, "'{D}01 l.mp3' is now '{D}l.mp3'\n", 1, 1, {}},
    {"a dangling link is renamed", {"01 d.mp3 -> nowhere"}, kMp3, {}, {"d.mp3 -> nowhere"},
     "'{D}01 d.mp3' is now '{D}d.mp3'\n", 1, 1, {}},
};

TEST(RenamingRule, TableOfNames)
{
    // Each row builds a fresh RuleJob, so counts, questions and results never carry over between
    // rows.
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.label);
        RuleJob job(c.types, c.answers);
        job.tree.createAll(c.entries);
        // Cuts any " -> target" part, so a symbolic-link entry is handed over by its own name.
        const std::string name = c.entries.front().substr(0, c.entries.front().find(" -> "));
        EXPECT_TRUE(job.HaveFile(name));
        EXPECT_EQ(job.tree.list(), c.after);
        EXPECT_EQ(job.Results(), c.results);
        EXPECT_EQ(job.state.nexamined, c.examined);
        EXPECT_EQ(job.state.nrenamed, c.renamed);
        std::vector<int> questions;
        for (const testing::Asked& asked : job.question.asked)
            questions.push_back(asked.errorkey);
        EXPECT_EQ(questions, c.questions);
        // Every scripted answer must be used, so a row cannot pass by skipping a question it
        // expects.
        EXPECT_EQ(job.question.unused(), 0u);
    }
}

TEST(RenamingRule, RenamedFileKeepsItsContent)
{
    RuleJob job(kMp3);
    job.tree.create("01 Song.mp3", "the music");
    job.HaveFile("01 Song.mp3");
    // The renamed file keeps its bytes: the name changes, not the content.
    EXPECT_EQ(job.tree.read("Song.mp3"), "the music");
}

TEST(RenamingRule, QuestionSeesTheFileAndItsParts)
{
    RuleJob job(kMp3, {Skip()});
    job.tree.createAll({"sub/02 Song.mp3", "sub/Song.mp3"});
    // A stale newname is preset to show that a Skip leaves it in place.
    job.state.newname = "left from an earlier job";
    job.HaveFile("sub/02 Song.mp3");
    ASSERT_EQ(job.question.asked.size(), 1u);
    const testing::Asked& asked = job.question.asked[0];
    EXPECT_EQ(asked.errorkey, kNameTaken);
    EXPECT_EQ(asked.globdir, job.tree / "sub/02 Song.mp3");
    // The question receives an empty drive part, the directory with its trailing slash, and the
    // extension with its dot.
    EXPECT_EQ(asked.gdrv, "");
    EXPECT_EQ(asked.gdirc, job.tree / "sub/");
    EXPECT_EQ(asked.gext, ".mp3");
    EXPECT_TRUE(asked.changeNameBefore);
    // A skip neither renames nor touches newname, and the new path is still made from it.
    EXPECT_FALSE(job.state.ChangeName);
    EXPECT_EQ(job.state.newname, "left from an earlier job");
    // changedname is still built from the stale newname plus the directory and extension, even
    // though nothing was renamed.
    EXPECT_EQ(job.state.changedname, job.tree / "sub/left from an earlier job.mp3");
    EXPECT_EQ(job.tree.list(),
              (std::vector<std::string>{"sub/", "sub/02 Song.mp3", "sub/Song.mp3"}));
}

TEST(RenamingRule, CountsAndLinesAddUpOverSeveralFiles)
{
    // Two files that want the same name: the first one met gets it, the second is asked about.
    RuleJob job(kMp3, {Provide("Song (2)")});
    job.tree.createAll({"01 Song.mp3", "02 Song.mp3", "Other.mp3", "03 x.txt"});
    // The order of the calls decides which file wins "Song.mp3": "01 Song.mp3" comes first, so "02
    // Song.mp3" gets the question.
    for (const char* name : {"01 Song.mp3", "02 Song.mp3", "Other.mp3", "03 x.txt"})
        EXPECT_TRUE(job.HaveFile(name));
    EXPECT_EQ(job.Results(),
              "'{D}01 Song.mp3' is now '{D}Song.mp3'\n"
              "'{D}02 Song.mp3' is now '{D}Song (2).mp3'\n"
              "'{D}Other.mp3' is still '{D}Other.mp3'\n");
    // Three files pass the filter ("03 x.txt" does not and writes no line). "Other.mp3" is
    // examined but not renamed, so 2 are renamed.
    EXPECT_EQ(job.state.nexamined, 3);
    EXPECT_EQ(job.state.nrenamed, 2);
    EXPECT_EQ(job.tree.list(),
              (std::vector<std::string>{"03 x.txt", "Other.mp3", "Song (2).mp3", "Song.mp3"}));
}

TEST(RenamingRule, WorksWithoutAResultsStream)
{
    // state.fo is never set, so the renamer has no results stream, yet it must still rename and
    // count.
    JobState state;
    state.typecode = kMp3;
    ScriptedQuestion question;
    Renamer renamer(state, question);
    TestDir tree;
    tree.createAll({"01 a.mp3", "b.mp3"});
    EXPECT_TRUE(renamer.HaveFile(tree / "01 a.mp3"));
    EXPECT_TRUE(renamer.HaveFile(tree / "b.mp3"));
    EXPECT_EQ(state.nexamined, 2);
    EXPECT_EQ(state.nrenamed, 1);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

TEST(CheckMatch, FiltersByExtension)
{
    struct Case {
        const char* path;
        Types types;
        bool expected;
    };
    // The match goes by the extension of the last path component and ignores case. "/m/a.mp3/b"
    // and "/m/mp3" have no ".mp3" extension, while "/m/.mp3" counts as one. When several types are
    // selected, any one of them matching is enough.
    const Case cases[] = {
        {"/m/a.mp3", kMp3, true},     {"/m/a.MP3", kMp3, true},    {"/m/a.mP3", kMp3, true},
        {"/m/a.mp3", kM4a, false},    {"/m/a.m4a", kM4a, true},    {"/m/a.M4P", kM4p, true},
        {"/m/a.mp3.txt", kMp3, false}, {"/m/a.mp3/b", kMp3, false}, {"/m/mp3", kMp3, false},
        {"/m/a", kAll, true},         {"/m/a.mp3", kNone, false},  {"/m/.mp3", kMp3, true},
        {"/m/a.mp33", kMp3, false},   {"/m/a.mp", kMp3, false},
        {"/m/a.m4a", {false, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        JobState state;
        state.typecode = c.types;
        ScriptedQuestion question;
        // A short-lived Renamer is made for each case, since the typecode differs between cases.
        EXPECT_EQ(Renamer(state, question).CheckMatch(c.path), c.expected);
    }
}

// The rule never replaces a file, whichever way the rename is carried out.
class NeverOverwrites : public ::testing::TestWithParam<RenameMethod> {
protected:
    void SetUp() override
    {
        RenameTestHooks hooks;
        // The same forcing by refusal as in the rename tests: each way is reached by refusing the
        // ways before it.
        hooks.refuseFlag = GetParam() != RenameMethod::kNoReplaceFlag;
        hooks.refuseLink = GetParam() == RenameMethod::kCheckThenRename;
        SetRenameTestHooks(hooks);
    }
    void TearDown() override { SetRenameTestHooks({}); }
};

// The two obstacles are met differently. The dangling link is seen as a taken name and asked
// about, and the Skip writes no line. The directory brings no question; the refused rename logs
// "File exists".
TEST_P(NeverOverwrites, TargetThatIsADirectoryOrADanglingLink)
{
    RuleJob job(kMp3, {Skip()});
    job.tree.createAll({"01 Song.mp3", "Song.mp3/", "02 Tune.mp3", "Tune.mp3 -> nowhere",
                        "03 Free.mp3"});
    job.HaveFile("01 Song.mp3");
    job.HaveFile("02 Tune.mp3");
    job.HaveFile("03 Free.mp3");
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 Song.mp3", "02 Tune.mp3",
                                                         "Free.mp3", "Song.mp3/",
                                                         "Tune.mp3 -> nowhere"}));
    EXPECT_EQ(job.Results(),
              "'{D}01 Song.mp3' was not renamed to '{D}Song.mp3': File exists\n"
              "'{D}03 Free.mp3' is now '{D}Free.mp3'\n");
    EXPECT_EQ(job.question.asked.size(), 1u);   // for the dangling link only
    EXPECT_EQ(job.state.nrenamed, 1);
}

INSTANTIATE_TEST_SUITE_P(EachMethod, NeverOverwrites,
                         ::testing::Values(RenameMethod::kNoReplaceFlag, RenameMethod::kLinkUnlink,
                                           RenameMethod::kCheckThenRename));

// A file of the new name that appears between the listing and the rename is not replaced: the
// rename is refused and the user is asked about the name, as for a name taken from the start.
TEST(RenamingRule, ATargetThatAppearsJustBeforeTheRenameIsAskedAbout)
{
    for (const bool refuseFlag : {false, true}) {
        SCOPED_TRACE(refuseFlag ? "hard link and unlink" : "no-replace flag");
        RuleJob job(kMp3, {Skip()});
        job.tree.create("01 Song.mp3", "old");
        RenameTestHooks hooks;
        hooks.refuseFlag = refuseFlag;
        // The hook creates the target after the renamer has found the name free, just before the
        // move.
        hooks.beforeMove = [&] { job.tree.create("Song.mp3", "appeared in between"); };
        SetRenameTestHooks(hooks);
        job.HaveFile("01 Song.mp3");
        SetRenameTestHooks({});
        EXPECT_EQ(job.tree.read("Song.mp3"), "appeared in between");
        EXPECT_EQ(job.tree.read("01 Song.mp3"), "old");
        // No line is written: the refusal turns into the taken-name question, and the Skip answer
        // logs nothing.
        EXPECT_EQ(job.Results(), "");
        ASSERT_EQ(job.question.asked.size(), 1u);
        EXPECT_EQ(job.question.asked[0].errorkey, kNameTaken);
        EXPECT_EQ(job.state.nexamined, 1);
        EXPECT_EQ(job.state.nrenamed, 0);
    }
}

// A directory in which the user may not rename gets the system's reason, and no question.
TEST(RenamingRule, ARenameTheSystemRefusesGetsItsReason)
{
    TestDir tree;
    TestDir out;
    tree.createAll({"ro/01 Song.mp3", "ro/Kept.mp3"});
    // The results directory is opened to every user, so the child can still create the results
    // file after dropping root.
    ASSERT_EQ(::chmod(out.path().c_str(), 0777), 0);
    // 0755 leaves the tree searchable by any user, so the unprivileged child can reach "ro".
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
    // "ro" is readable and searchable but not writable, so renaming inside it fails with EACCES
    // while listing still works.
    ASSERT_EQ(::chmod((tree / "ro").c_str(), 0555), 0);
    // Root may rename in any directory, so the job runs in a child that gives up root first.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group is dropped before the user, since once setuid leaves root the process can no
        // longer change its group. Exit code 2 reports that the drop failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        JobState state;
        state.typecode = kMp3;
        ScriptedQuestion question;
        ResultsFile results;
        if (!results.CreateAt(out / "results.txt", nullptr))
            ::_exit(3);
        state.fo = &results;
        Renamer renamer(state, question);
        const bool walked = renamer.ScanDirectoryTree(tree / "ro");
        // The file is closed explicitly because _exit skips destructors, so without this the
        // results lines could be lost.
        results.Close(nullptr);
        ::_exit(walked && question.asked.empty() && state.nrenamed == 0 &&
                        renamer.NotRenamed() == 1
                    ? 0
                    : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no setuid, 3: results file, 4: counts or questions";
    // The child has exited, so the results file is complete when the parent reads it.
    const std::string text = TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree / "ro");
    EXPECT_NE(text.find("'{D}01 Song.mp3' was not renamed to '{D}Song.mp3': Permission denied\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("'{D}Kept.mp3' is still '{D}Kept.mp3'\n"), std::string::npos) << text;
    ::chmod((tree / "ro").c_str(), 0755);
    // Both files are still under their old names: the system's refusal changed nothing.
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"ro/", "ro/01 Song.mp3", "ro/Kept.mp3"}));
}

} // namespace
} // namespace pelrin
