#pragma once

// One renaming job for both faces. The steps are here, in this order: the top folder made
// absolute, tidied and checked; the journal started in the trusted jobs folder (before the results
// are emptied, so that a journal that can't be made leaves the last results alone); the results
// output opened; the walk run under the job's one stop; the stopped line written when a person
// stopped it; the results and the journal closed. The window and pelrin-cli only show, ask and
// make their results output, through a JobFace, as the undo's faces do (engine/undo/undoflow.h).

#include "engine/job/jobstate.h"
#include "engine/stop/jobstop.h"
#include "engine/job/renamer.h"

#include <array>
#include <string>
#include <vector>

namespace pelrin {

class JobJournal;
class ResultsOutput;

// What a job is to do: a value that the flow reads and never changes.
struct JobRequest {
    std::string topDir;                  // as given: absolute, relative, "~" or "~/..."
    std::array<bool, 4> typecode{};      // the selected types (JobState::typecode)
    RuleOptions rule;                    // the rule's options
    bool dryRun = false;                 // a plan: nothing renamed, no journal
    RenameTarget* target = nullptr;      // the renames; null for the system's (a dry run's plan)
    TitleSource* titles = nullptr;       // the title tags
    JobStop* stop = nullptr;             // the job's one stop; null: the job has its own
    // With rule.playlists: playlist folders outside the tree whose playlists follow the renames
    // too, as given (absolute, relative, "~").
    std::vector<std::string> playlistFolders;
    WalkProgress* progress = nullptr;    // the walk's counts for a bar; null: not counted
};

// Why a job did not start. Nothing was renamed.
enum class JobRefusal {
    kNoHome,             // "~" was given and there is no home folder
    kWorkingDirectory,   // a relative folder was given and the working directory can't be read
    kTopFolder,          // the folder is not there or not a folder (what: as given)
    kJournal,            // the journal can't be made (what: the jobs folder)
};

// How a job ended, for the face's end note.
struct JobEnd {
    const Renamer& renamer;
    const JobState& state;
    const JobJournal* journal;        // null for a dry run
    bool resultsClosed = true;        // false: a line of the results was lost
    std::string journalNotClosed;     // why the journal could not be closed; empty when it was
};

class JobFace {
public:
    virtual ~JobFace() = default;
    // The job can't start: what names the folder refused, reason says why (errno's text).
    virtual void Refuse(JobRefusal kind, const std::string& what, const std::string& reason) = 0;
    // The output for the job's lines, made once the journal is started, and the file the walk
    // must pass over (the results file, which may lie in the tree). Null after the face told why
    // it could not be made: nothing is renamed then.
    virtual ResultsOutput* OpenResults(const JobState& state, FileIdentity* passOver) = 0;
    virtual ConflictQuestion& Question() = 0;
    virtual OutcomeListener* Listener() { return nullptr; }
    // Runs the walk over top; a face may go through steps of its own to it.
    virtual void Walk(Renamer& renamer, const std::string& top) { renamer.ScanDirectoryTree(top); }
    // Closes the results output; false when a line of it was lost.
    virtual bool CloseResults() = 0;
    // The job ran to its end or was stopped; its files are closed.
    virtual void Finish(const JobEnd& end) = 0;
};

enum class JobOutcome { kRefused, kNoResults, kRan };

// Runs the job that request describes, with state as its job state (its SBox set by the face;
// counts, folder and types set here).
JobOutcome RunJob(const JobRequest& request, JobFace& face, JobState& state);

// The job's top folder as the walk takes it and the journal records it: given made absolute (from
// workingDir, "~" from home) and tidied, links not resolved, so that lines show the names the user
// gave; "/" stays "/". False with the refusal and its reason when it is no folder.
bool TidyTopFolder(const std::string& given, std::string* top, JobRefusal* refusal,
                   std::string* reason);

// The last line of the results of a job that a person stopped: how many files of the selected
// types were listed and never examined, and whether the rest of the tree went uncounted.
std::string StoppedLineText(int notExamined, bool restNotCounted);

} // namespace pelrin
