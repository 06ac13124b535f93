// The undo's steps through a fake face, as the window and pelrin-cli take them: what is refused
// and why, the question asked after the journal is locked, No that leaves everything as it was,
// Yes that takes the job back, and a damaged journal named by the user.

#include "engine/journal/journal.h"
#include "engine/journaltext.h"
#include "engine/results/resultsfile.h"
#include "engine/testdir.h"
#include "engine/undo/undoflow.h"
#include "engine/journal/volume.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace pelrin {
namespace {

using testing::JournalText;
using testing::TestDir;

// Says every step it is asked about, in order; answers the question as told.
class FakeFace final : public UndoFace {
public:
    explicit FakeFace(bool yes, const std::string& resultsDir) : m_yes(yes), m_resultsDir(resultsDir) {}

    void Refuse(UndoRefusal kind, const std::string& text) override
    {
        steps.push_back("refuse " + std::to_string(static_cast<int>(kind)) + ": " + text);
    }
    void Warn(const std::string& text) override { steps.push_back("warn: " + text); }
    bool ConfirmSameDrive(const Journal&, const std::string& question) override
    {
        steps.push_back("same drive: " + question);
        return sameDriveAnswer;
    }
    bool Confirm(const Journal& journal, const std::string& question) override
    {
        // The journal is held while the user is asked: no job or undo can start on it.
        Journal read;
        ReadJournal(journal.path, &read, nullptr);
        steps.push_back(std::string("ask, held by an undo: ") + (read.undoRunning ? "yes" : "no"));
        this->question = question;
        return m_yes;
    }
    bool ConfirmPassingOver(const Journal& journal, const std::string& question) override
    {
        steps.push_back("pass over " + journal.path + "? " + question);
        return passOverAnswer;
    }
    bool ConfirmMarkUndone(const Journal&, const std::string& question) override
    {
        steps.push_back("mark undone? " + question);
        return markAnswer;
    }
    bool ConfirmChanged(const std::vector<std::string>& names, const std::string& question) override
    {
        std::string step = "changed: " + question;
        for (const std::string& name : names)
            step += " " + name;
        steps.push_back(step);
        return changedAnswer;
    }
    ResultsOutput* OpenResults(const Journal&) override
    {
        steps.push_back("results");
        std::string reason;
        EXPECT_TRUE(m_results.Create(m_resultsDir, &reason)) << reason;
        return &m_results;
    }
    void Finish(const Journal&, const UndoResult& result) override
    {
        std::string reason;
        EXPECT_TRUE(m_results.Close(&reason)) << reason;
        steps.push_back("finish: " + std::to_string(result.renamedBack) + " back, " +
                        std::to_string(result.notRenamedBack) + " not" +
                        (result.nothingTakenBack ? ", nothing taken back of " +
                                                       std::to_string(result.passedOver)
                                                 : std::string()) +
                        (result.markedOnRequest ? ", marked on request" : ""));
    }

    std::vector<std::string> steps;
    std::string question;
    bool changedAnswer = false;
    bool passOverAnswer = false;
    bool markAnswer = false;
    bool sameDriveAnswer = false;

private:
    bool m_yes;
    std::string m_resultsDir;
    ResultsFile m_results;
};

struct Job {
    TestDir tree, jobs, out;
    std::string path;
    std::string before;
};

// A job of two renames, made by hand; the journal is the last job of jobs.
void MakeJob(Job& job)
{
    job.tree.createAll({"01 A.mp3", "02 B.mp3"});
    struct stat top {};
    ASSERT_EQ(::stat(job.tree.path().c_str(), &top), 0);
    JournalText text(job.tree.path(), top.st_dev, top.st_ino);
    for (const char* name : {"A.mp3", "B.mp3"}) {
        const std::string from = job.tree / (std::string(name) == "A.mp3" ? "01 A.mp3" : "02 B.mp3");
        struct stat st {};
        ASSERT_EQ(::stat(from.c_str(), &st), 0);
        text.Rename(st.st_dev, st.st_ino, from, job.tree / name);
        ASSERT_EQ(::rename(from.c_str(), (job.tree / name).c_str()), 0);
    }
    job.path = job.jobs / "20261212T000000.000000-1.journal";
    text.WriteTo(job.path);
    job.before = TestDir::ReadFile(job.path);
}

UndoRequest LastJob(const Job& job)
{
    UndoRequest request;
    request.journalDir = job.jobs.path();
    return request;
}

TEST(UndoFlow, NoThenYes)
{
    Job job;
    MakeJob(job);
    JobState state;
    FakeFace no(false, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), no, state), UndoOutcome::kDeclined);
    EXPECT_EQ(no.steps, std::vector<std::string>{"ask, held by an undo: yes"});
    EXPECT_EQ(no.question.rfind("Give the 2 files renamed in " + job.tree.path() + " on ", 0), 0u)
        << no.question;
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));
    EXPECT_EQ(TestDir::ReadFile(job.path), job.before);
    EXPECT_EQ(job.out.list(), std::vector<std::string>{});

    FakeFace yes(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), yes, state), UndoOutcome::kRan);
    EXPECT_EQ(yes.steps, (std::vector<std::string>{"ask, held by an undo: yes", "results",
                                                   "finish: 2 back, 0 not"}));
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));

    FakeFace again(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), again, state), UndoOutcome::kRefused);
    EXPECT_EQ(again.steps, std::vector<std::string>{"refuse 0: There is no job to undo."});
}

// A job whose journal was cut under it: the question says how many of its renames can't be taken
// back; the undo takes back the others and the job stays partly undone, never reading as wholly
// undone; the next undo says that nothing more can be given back and marks it undone.
TEST(UndoFlow, TheQuestionCountsTheRenamesACutJournalLost)
{
    Job job;
    MakeJob(job);
    {
        std::ofstream out(job.path, std::ios::app | std::ios::binary);
        out << LostLine(3);
    }
    JobState state;
    FakeFace yes(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), yes, state), UndoOutcome::kRan);
    EXPECT_EQ(yes.question.rfind("Give the 2 files renamed in ", 0), 0u) << yes.question;
    EXPECT_TRUE(yes.question.ends_with(
        "their old names back?\n3 renames of this job could not be recorded (its journal was cut "
        "while it ran); results.txt of the job names them."))
        << yes.question;
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));
    FakeFace marking(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), marking, state), UndoOutcome::kRan);
    EXPECT_EQ(marking.question.rfind("Nothing of the job in ", 0), 0u) << marking.question;
    FakeFace again(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), again, state), UndoOutcome::kRefused);
    EXPECT_EQ(again.steps, std::vector<std::string>{"refuse 0: There is no job to undo."});
}

// Every record cut away: the job is offered once, to be marked undone, and the question says
// that nothing of it can be given back.
TEST(UndoFlow, AJobWhoseRecordsWereAllCutAwayIsOfferedOnceToBeMarked)
{
    TestDir tree, jobs, out;
    struct stat top {};
    ASSERT_EQ(::stat(tree.path().c_str(), &top), 0);
    JournalText text(tree.path(), top.st_dev, top.st_ino);
    text.Raw("lost 7");
    text.WriteTo(jobs / "20261212T000000.000000-1.journal");
    UndoRequest request;
    request.journalDir = jobs.path();
    JobState state;
    FakeFace yes(true, out.path());
    EXPECT_EQ(RunUndo(request, yes, state), UndoOutcome::kRan);
    EXPECT_EQ(yes.question.rfind("Nothing of the job in " + tree.path() + " on ", 0), 0u) << yes.question;
    EXPECT_NE(yes.question.find("\n7 renames of this job could not be recorded"), std::string::npos)
        << yes.question;
    FakeFace again(true, out.path());
    EXPECT_EQ(RunUndo(request, again, state), UndoOutcome::kRefused);
    EXPECT_EQ(again.steps, std::vector<std::string>{"refuse 0: There is no job to undo."});
}

// A newest journal whose records are NUL bytes, as a page lost in a power cut leaves them: it
// holds no record and its job did not close it. The undo of the last job names it and goes on to
// the job before it only when the user says so; named itself, it is refused with the same words.
TEST(UndoFlow, ANewestJournalWithoutARecordItsJobDidNotCloseIsNamedNeverPassedOver)
{
    Job job;
    MakeJob(job);
    TestDir newerTree;
    newerTree.createAll({"X.mp3", "Y.mp3"});
    struct stat top {};
    ASSERT_EQ(::stat(newerTree.path().c_str(), &top), 0);
    JournalText text(newerTree.path(), top.st_dev, top.st_ino);
    const std::size_t header = text.Text().size();
    text.Rename(top.st_dev, 11, newerTree / "01 X.mp3", newerTree / "X.mp3");
    text.Rename(top.st_dev, 12, newerTree / "02 Y.mp3", newerTree / "Y.mp3");
    const std::size_t records = text.Text().size() - header;
    text.Text().resize(header);
    const std::string newer = job.jobs / "20261213T000000.000000-2.journal";
    text.WriteTo(newer, std::string(records, '\0'));
    Journal read;
    ReadJournal(newer, &read, nullptr);
    EXPECT_EQ(read.state, JournalState::kNotClosed);
    EXPECT_EQ(read.records, 0u);
    EXPECT_STREQ(JournalStateText(read.state), "not closed by its job, no record");

    const std::string named = "The newest job journal, 20261213T000000.000000-2.journal, of the job "
                              "in " + newerTree.path() + " started on " +
                              LocalTimeText(read.start.tv_sec) +
                              ", holds no record, and its job did not close it: the job was killed "
                              "before its first rename, or its records were lost in a power cut. "
                              "Files it renamed, if any, cannot be given their old names back by "
                              "the undo.";
    JobState state;
    FakeFace no(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), no, state), UndoOutcome::kRefused);
    EXPECT_EQ(no.steps, (std::vector<std::string>{
                            "pass over " + newer + "? " + named + "\nGo on to the job before it?",
                            "refuse 5: " + named + "\nNothing has been renamed back."}));
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));

    UndoRequest itself;
    itself.journal = newer;
    FakeFace refused(true, job.out.path());
    EXPECT_EQ(RunUndo(itself, refused, state), UndoOutcome::kRefused);
    ASSERT_EQ(refused.steps.size(), 1u);
    EXPECT_EQ(refused.steps[0].rfind("refuse 3: The job journal 20261213T000000.000000-2.journal of "
                                     "the job in " + newerTree.path() + " started on ", 0), 0u)
        << refused.steps[0];

    FakeFace yes(true, job.out.path());
    yes.passOverAnswer = true;
    EXPECT_EQ(RunUndo(LastJob(job), yes, state), UndoOutcome::kRan);
    EXPECT_EQ(yes.steps, (std::vector<std::string>{
                             "pass over " + newer + "? " + named + "\nGo on to the job before it?",
                             "ask, held by an undo: yes", "results", "finish: 2 back, 0 not"}));
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));
}

TEST(UndoFlow, ARunningJobIsRefusedUnasked)
{
    Job job;
    MakeJob(job);
    JobJournal running;
    std::string reason;
    ASSERT_TRUE(running.Create(job.jobs.path(), job.tree.path(), &reason)) << reason;
    JobState state;
    FakeFace face(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), face, state), UndoOutcome::kRefused);
    EXPECT_EQ(face.steps, std::vector<std::string>{
                              "refuse 1: The last job, in " + job.tree.path() +
                              ", is still running.\nIt can be undone when it has ended."});
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));
}

// A journal with a page of NUL bytes between its records: the last job is refused and named;
// named by the user, it is taken back up to the damage after a warning.
TEST(UndoFlow, ADamagedJournalIsRefusedAsTheLastJobAndTakenBackWhenNamed)
{
    Job job;
    MakeJob(job);
    const std::string text = job.before;
    const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    {
        JournalText damaged(job.tree.path(), 0, 0);
        damaged.Text() = text.substr(0, lastLine);
        damaged.WriteTo(job.path, std::string(4096, '\0') + text.substr(lastLine));
    }
    const std::string damage = job.path + " is damaged at byte " + std::to_string(lastLine) +
                               ": NUL bytes are followed by more of the journal";
    JobState state;
    FakeFace last(true, job.out.path());
    EXPECT_EQ(RunUndo(LastJob(job), last, state), UndoOutcome::kRefused);
    EXPECT_EQ(last.steps, std::vector<std::string>{
                              "refuse 2: The last job cannot be undone: its journal cannot be "
                              "read.\n" + damage + "\nNothing has been renamed back."});

    UndoRequest named;
    named.journal = job.path;
    FakeFace face(true, job.out.path());
    EXPECT_EQ(RunUndo(named, face, state), UndoOutcome::kRan);
    EXPECT_EQ(face.steps,
              (std::vector<std::string>{
                  "warn: " + damage + "\nOnly the 1 rename recorded before the damage can be "
                  "taken back; the journal is kept whole in " + job.path + ".damaged.",
                  "ask, held by an undo: yes", "results", "finish: 1 back, 0 not"}));
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 A.mp3", "B.mp3"}));
}

// On a file system without birth times a file changed after its rename can't be told from
// another file: the files the undo is sure of go back, the user is asked once about the rest; No
// keeps them offered, Yes on a second undo gives them back.
TEST(UndoFlow, FilesChangedAfterTheJobAreAskedAbout)
{
    struct HiddenBirthTimes {
        HiddenBirthTimes() { HideBirthTimes(true); }
        ~HiddenBirthTimes() { HideBirthTimes(false); }
    } hidden;
    TestDir tree, jobs, out;
    tree.createAll({"01 Edited.mp3", "02 Sure.mp3"});
    struct stat top {};
    ASSERT_EQ(::stat(tree.path().c_str(), &top), 0);
    const std::time_t now = std::time(nullptr);
    JournalText text(tree.path(), top.st_dev, top.st_ino, timespec{now - 200, 0});
    // The first rename is recorded long ago: its file changed since (the rename itself, here).
    for (const auto& [from, to, at] : {std::tuple{"01 Edited.mp3", "Edited.mp3", now - 100},
                                       std::tuple{"02 Sure.mp3", "Sure.mp3", now + 5}}) {
        struct stat st {};
        ASSERT_EQ(::stat((tree / from).c_str(), &st), 0);
        text.At(at).Rename(st.st_dev, st.st_ino, tree / from, tree / to);
        ASSERT_EQ(::rename((tree / from).c_str(), (tree / to).c_str()), 0);
    }
    const std::string path = jobs / "20261212T000000.000000-1.journal";
    text.WriteTo(path);
    UndoRequest request;
    request.journalDir = jobs.path();
    JobState state;

    FakeFace no(true, out.path());
    EXPECT_EQ(RunUndo(request, no, state), UndoOutcome::kRan);
    const std::string question = "changed: 1 file was changed after the job (edited or touched). "
                                 "Give it its old name back too? " + (tree / "Edited.mp3");
    EXPECT_EQ(no.steps, (std::vector<std::string>{"ask, held by an undo: yes", "results", question,
                                                  "finish: 1 back, 1 not"}));
    EXPECT_EQ(out.read("results.txt"),
              "'" + (tree / "Sure.mp3") + "' is now '" + (tree / "02 Sure.mp3") + "'\n'" +
                  (tree / "Edited.mp3") + "' was not renamed back to '" + (tree / "01 Edited.mp3") +
                  "': it was changed after the job (edited or touched), and you did not say it "
                  "is the job's file\n");
    Journal read;
    ReadJournal(path, &read, nullptr);
    EXPECT_EQ(read.state, JournalState::kPartlyUndone);

    FakeFace yes(true, out.path());
    yes.changedAnswer = true;
    EXPECT_EQ(RunUndo(request, yes, state), UndoOutcome::kRan);
    EXPECT_EQ(yes.steps, (std::vector<std::string>{"ask, held by an undo: yes", "results", question,
                                                   "finish: 1 back, 0 not"}));
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 Edited.mp3", "02 Sure.mp3"}));
    ReadJournal(path, &read, nullptr);
    EXPECT_EQ(read.state, JournalState::kUndone);
}

// Every file of the job already has its old name (its renames never happened, or this is a copy
// of the drive): nothing is renamed back, the undo says so, the journal is left unmarked and the
// job is still the last one offered.
// Asked after it whether to mark the job undone all the same: No (and a face that cannot ask)
// leaves it offered; Yes marks it, so that the next undo offers the job before it.
TEST(UndoFlow, AnUndoThatFindsEveryFileUnderItsOldNameKeepsTheJobOffered)
{
    Job job;
    MakeJob(job);
    for (const auto& [now, old] : {std::pair{"A.mp3", "01 A.mp3"}, std::pair{"B.mp3", "02 B.mp3"}})
        ASSERT_EQ(::rename((job.tree / now).c_str(), (job.tree / old).c_str()), 0);
    Journal journal;
    journal.topDir = job.tree.path();
    const std::string markQuestion = "mark undone? " + MarkUndoneQuestionText(journal, 2);
    JobState state;
    for (const char* run : {"the first undo", "the undo after it"}) {
        SCOPED_TRACE(run);
        FakeFace yes(true, job.out.path());
        EXPECT_EQ(RunUndo(LastJob(job), yes, state), UndoOutcome::kRan);
        EXPECT_EQ(yes.steps, (std::vector<std::string>{"ask, held by an undo: yes", "results",
                                                       markQuestion,
                                                       "finish: 0 back, 0 not, nothing taken back of 2"}));
        EXPECT_EQ(TestDir::ReadFile(job.path), job.before);
        Journal last;
        ASSERT_TRUE(LastUndoableJournal(job.jobs.path(), &last));
        EXPECT_EQ(last.path, job.path);
        EXPECT_EQ(last.state, JournalState::kOffered);
    }
    {
        FakeFace yes(true, job.out.path());
        yes.markAnswer = true;
        EXPECT_EQ(RunUndo(LastJob(job), yes, state), UndoOutcome::kRan);
        EXPECT_EQ(yes.steps.back(), "finish: 0 back, 0 not, marked on request");
        Journal last;
        EXPECT_FALSE(LastUndoableJournal(job.jobs.path(), &last)) << last.path;
        Journal read;
        std::string reason;
        ASSERT_TRUE(ReadJournal(job.path, &read, &reason)) << reason;
        EXPECT_EQ(read.state, JournalState::kUndone);
    }
    EXPECT_EQ(MarkUndoneQuestionText(journal, 2),
              "Nothing was renamed back: all 2 files of the job already have their old names in " +
                  job.tree.path() + ", as if the job had never renamed them.\nMark the job as "
                  "undone all the same, so that the next undo offers the job before it? Say No if "
                  "the job renamed on another drive with the same folders.");
    EXPECT_EQ(NothingTakenBackText(journal, 2),
              "Nothing was renamed back: all 2 files of the job already have their old names in " +
                  job.tree.path() + ", as if the job had never renamed them. If the job renamed on "
                  "another drive with the same folders, undo it with that drive in place.\nThe job "
                  "is not marked undone and stays offered.");
}

// A journal of a job on a drive that nothing tells from another (its volume unknown, or named by
// its slot as journals written before said "fs:TYPE:/dev/..."): the undo asks whether the drive is
// the job's before anything else, --yes does not answer it, No leaves everything as it was, and
// --same-drive goes on unasked. Made on this test's own drive, found by its type and source.
TEST(UndoFlow, ADriveThatCannotBeToldFromAnotherIsAskedAbout)
{
    struct Row {
        const char* what;
        std::string prefix;   // put before the drive's "TYPE:SOURCE"
    };
    for (const Row& row : {Row{"a volume written as unknown", "unknown:"},
                           Row{"a journal that named the slot", "fs:"}}) {
        SCOPED_TRACE(row.what);
        TestDir tree, jobs, out;
        tree.createAll({"01 A.mp3"});
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(tree.path().c_str(), nullptr), &std::free);
        ASSERT_TRUE(real);
        const std::string top = real.get();
        struct stat st {};
        ASSERT_EQ(::stat(top.c_str(), &st), 0);
        const std::vector<MountEntry> mounts = ReadMountInfo();
        const MountEntry* mount = MountHolding(mounts, st.st_dev, top);
        ASSERT_NE(mount, nullptr);
        // A name of the old form is unknown only for a FUSE type or a device.
        if (row.prefix == "fs:" && !mount->source.starts_with("/dev/"))
            continue;
        VolumePlace place;
        ASSERT_TRUE(PlaceOf(mounts, st.st_dev, top, SystemDevices(), &place));
        const JournalVolume volume{row.prefix + mount->fsType + ":" + mount->source, place.under};
        ASSERT_FALSE(VolumeIsKnown(volume.name)) << volume.name;
        ASSERT_EQ(::stat((tree / "01 A.mp3").c_str(), &st), 0);
        const FileStamp stamp = StampOf(st.st_size, st.st_mtim);
        ASSERT_EQ(::rename((tree / "01 A.mp3").c_str(), (tree / "A.mp3").c_str()), 0);
        JournalText text(top, 0, 0);
        text.Text() = JournalHeader(top, 1, 1, testing::NowTime(), &volume, 3);
        text.Add(JournalText::Line(JournalLine::Kind::kRename, [&](JournalLine& l) {
            l.device = 1;
            l.inode = 99;
            l.oldPath = top + "/01 A.mp3";
            l.newPath = top + "/A.mp3";
            l.hasStamp = true;
            l.stamp = stamp;
        }));
        const std::string path = jobs / "20261212T000000.000000-1.journal";
        text.WriteTo(path);
        UndoRequest request;
        request.journalDir = jobs.path();
        request.confirmed = true;   // --yes
        JobState state;

        FakeFace no(true, out.path());
        EXPECT_EQ(RunUndo(request, no, state), UndoOutcome::kDeclined);
        ASSERT_EQ(no.steps.size(), 1u);
        EXPECT_EQ(no.steps[0], "same drive: The drive of " + top + " cannot be told from another "
                               "with the same folders: it gives no identity of its own, so the "
                               "journal knows only the folders. If this is another drive (a copy "
                               "of the job's, or one plugged in where it was), the undo would "
                               "rename its files.\nIs it the drive the job renamed on?");
        EXPECT_EQ(tree.list(), std::vector<std::string>{"A.mp3"});
        EXPECT_EQ(TestDir::ReadFile(path), text.Text());

        {
            // The engine alone takes nothing back unless it was told.
            JournalUndo unasked;
            ASSERT_TRUE(unasked.Prepare(path)) << unasked.Refusal();
            EXPECT_TRUE(unasked.DriveUnknown());
            EXPECT_NE(unasked.Run(nullptr, state).refusal, "");
            EXPECT_EQ(tree.list(), std::vector<std::string>{"A.mp3"});
        }

        request.sameDrive = true;
        FakeFace yes(true, out.path());
        EXPECT_EQ(RunUndo(request, yes, state), UndoOutcome::kRan);
        EXPECT_EQ(yes.steps, (std::vector<std::string>{"results", "finish: 1 back, 0 not"}));
        EXPECT_EQ(tree.list(), std::vector<std::string>{"01 A.mp3"});
    }
}

} // namespace
} // namespace pelrin
