#pragma once

// One walker of a job: it hands each file the walk finds to the rule (engine/rule/namerule.h) and
// carries out what the rule decides. It renames without ever replacing anything (the rename is
// tried first and the new name looked at only when the rename is refused), records each rename in
// the journal before making it, asks the user when no name is left or the new name is taken by a
// file, and writes each outcome to the results and the listener. The job's own thread has one;
// each folder worker has one of its own, with its own copy of the file in question.

#include "engine/job/jobstate.h"
#include "engine/job/outcome.h"
#include "engine/job/renametarget.h"
#include "engine/job/statuscounts.h"
#include "engine/rule/namerule.h"
#include "engine/rule/typefilter.h"
#include "engine/stop/jobstop.h"
#include "engine/walk/foldervisitor.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelrin {

class FolderWitness;
class RenameRecorder;
struct WalkProgress;
struct WorkerCounts;

// What a walker counted and noted; a job adds up its workers'.
struct RenameTally {
    int notRenamed = 0;    // renames refused, or new names that would hide the file
    int notSearched = 0;   // folders that could not be listed
    int questions = 0;     // questions asked
    int skipped = 0;       // questions that ended without a new name
    int kept = 0;          // files examined that keep their names
    // Music files of types the job does not rename, by type in the order first met.
    std::vector<std::pair<std::string, int>> otherTypes;
    // New names that begin with '-', the first of them, and what the rule with separators would
    // have named that file instead.
    int dashNames = 0;
    std::string firstDashName;
    std::string firstDashWithSeparators;
    bool fileSeen = false;   // a file (of any type) was met: the status lines show the counts
    std::string failure;     // what stopped the job: a results file or journal that can't be written

    void Add(const RenameTally& other);
};

// What every walker of a job shares; none of it changes while the job runs.
struct WalkerParts {
    const TypeFilter& types;
    const RuleOptions& rule;
    ConflictQuestion& question;
    RenameTarget& target;
    RenameRecorder* recorder = nullptr;
    OutcomeListener* listener = nullptr;
    // A file passed over as if it were not there: the job's own results file.
    FileIdentity passOver;
    TitleSource* titles = nullptr;
    JobStop& stop;
};

class FileRenamer final : public FolderVisitor {
public:
    // state is the walker's job state (the file in question, the counts, its results output).
    FileRenamer(JobState& state, const WalkerParts& parts);
    ~FileRenamer() override;

    // FolderVisitor
    void EnterFolder(const FolderPlace& place) override;
    void LeaveFolder() override;
    void BeforeEntry() override;
    bool VisitFile(const FolderPlace& place, const char* name, ino_t inode) override;
    void NotSearched(const std::string& path, std::string_view reason) override;
    bool Selects(const FolderPlace& place, const ListedEntry& entry) const override;

    // The file at path (a full path), handed over by name without a walk. False only when the
    // job must stop.
    bool HaveFile(const std::string& path);

    // Shows the counts on the status lines (at most every 100 ms unless forced); a folder worker
    // publishes them for the job's thread instead.
    void ShowCounts(bool force);
    void PublishCountsTo(WorkerCounts* counts) { m_published = counts; }
    // Hands the files examined from now on to progress (a bar's counts), every
    // WalkProgress::kExaminedBatch files and at the end of each folder.
    void CountProgressIn(WalkProgress* progress);
    // The job can't go on: the first failure's text is kept and the stop set.
    void Fail(const std::string& reason);

    const RenameTally& Tally() const { return m_tally; }
    void AddTally(const RenameTally& worker) { m_tally.Add(worker); }
    void NoteFileSeen() { m_tally.fileSeen = true; }

private:
    // What a rename attempt leaves to do: stop the job, nothing more, or ask the user.
    enum class Attempt { kStop, kDone, kAsk };

    // The job's own results file, which the walk passes over as if it were not there.
    bool PassedOver(const FolderPlace& place, ino_t inode) const;
    bool GivenByThisJob(std::string_view name) const;
    void BeginFile(std::string_view name);
    bool Decide(int dirfd, const char* entryName);
    bool GiveNewName(int dirfd, const char* entryName, ino_t inode);
    void NoteOtherType(std::string_view name);
    void NoteDashName(std::string_view oldName, const std::string& newName);
    void WriteKept(std::string_view name);
    void WriteKeptBy(std::string_view name, std::string_view why, std::string_view tag);
    void WriteHidden(std::string_view name, std::string_view newName);
    void WriteNotRenamed(std::string_view name, std::string_view newName, std::string_view reason);
    Attempt RenameOrFindHolder(int dirfd, const char* entryName, ino_t inode);
    bool AskAndRename(int dirfd, const char* entryName, ino_t inode, int errorkey);
    bool RenameToProvided(int dirfd, const char* entryName, ino_t inode);
    bool TryRename(int dirfd, const char* from, const std::string& to, ino_t inode, int* error);
    void Ask(int dirfd, int errorkey);
    void NoteExamined(bool force);

    JobState& m_state;
    const WalkerParts m_parts;
    NameRule m_rule;
    StatusCounts m_counts{m_state};
    WorkerCounts* m_published = nullptr;
    WalkProgress* m_progress = nullptr;
    int m_examinedNoted = 0;   // the state's nexamined when last handed to m_progress
    RenameTally m_tally;

    // The folder of the file in hand, and the witness of each folder entered (null where its
    // names were not read), innermost last.
    const FolderPlace* m_place = nullptr;
    std::vector<std::unique_ptr<FolderWitness>> m_witnesses;

    // Working storage, kept across files so that its capacity is reused.
    std::string m_nme;
    std::string m_ext;
    std::string m_newFinal;
    std::string m_lineName;
    std::string m_reason;
};

} // namespace pelrin
