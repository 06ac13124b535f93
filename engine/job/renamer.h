#pragma once

// A renaming job's walk: the file types it examines, the rule for each file and the walk over a
// directory tree, on the job's own thread or on several folder workers at once. It works on a job
// state record and puts name conflicts to a ConflictQuestion; the main window, the command line and
// the benchmark hand their jobs over to it (engine/job/jobflow.h).
//
// Renamer puts the rooms together: the walk (engine/walk/) lists the folders and hands each file
// to a walker of its own (engine/job/filerenamer.h), which asks the rule (engine/rule/) and
// carries out its decision. The job's options are read from the job state once, when the Renamer
// is made: every walker reads the same unchanging value.

#include "engine/job/filerenamer.h"
#include "engine/job/jobstate.h"
#include "engine/job/outcome.h"
#include "engine/job/renametarget.h"
#include "engine/journal/renamerecorder.h"
#include "engine/rule/ruleoptions.h"
#include "engine/rule/titles.h"
#include "engine/rule/typefilter.h"
#include "engine/stop/jobstop.h"
#include "engine/walk/treewalk.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelrin {

class DirectorySource;
class FaceCalls;
struct WalkProgress;

// Optional parts of a job; null members take the system's own.
struct RenamerHooks {
    DirectorySource* directories = nullptr;
    RenameTarget* target = nullptr;
    RenameRecorder* recorder = nullptr;
    OutcomeListener* listener = nullptr;
    // A file the walk passes over as if it were not there: the job's own results file, which
    // may lie inside the tree and be of a selected type.
    FileIdentity passOver = {};
    // The title tags, read when the job's rule keeps numbers that begin a title; without a source
    // that option does nothing.
    TitleSource* titles = nullptr;
    // The job's stop, read before each entry: once set, the walk ends after the file in hand.
    // The walk sets it too, when its results or its journal can't be written. Without one the
    // job has a stop of its own.
    JobStop* stop = nullptr;
    // How many folders are worked on at once: 0 lets the job decide by the top folder's file
    // system (several on a network or FUSE drive, where each call waits for a round trip; one
    // elsewhere); 1 or more sets the number. See docs/engine.md.
    int workers = 0;
    // With workers 0: on a local disk that renames in two folders at once, also a worker per
    // processor (the jobs of the window, pelrin-cli and pelrin-bench; PELRIN_FOLDER_WORKERS sets
    // their number).
    bool workerPerProcessor = false;
    // Where the walk counts the folders it meets and walks and the files it examines, for a bar;
    // null: not counted.
    WalkProgress* progress = nullptr;
};

class Renamer {
public:
    Renamer(JobState& state, ConflictQuestion& question, RenamerHooks hooks = {});
    ~Renamer();

    // True when found (a full path, or a bare name) is of a type selected in typecode.
    bool CheckMatch(std::string_view found) const { return m_types.Matches(found); }

    // Applies the renaming rule to the file at dir (a full path): counts it, strips the leading
    // digits (with the rule's options, a separator after them, or nothing when the title tag
    // begins with the number) and the spaces around the rest, never gives a name that begins with
    // '.', renames without ever replacing anything, asks when no name is left or the new name is
    // taken by a file, and writes the outcome to fo. Returns false only when the job must stop
    // (the results file or the journal can't be written).
    bool HaveFile(const std::string& dir);

    // Walks szPath and every directory below it, handing each file to the rule and showing the
    // counts: depth first with one worker, several folders at once with folder workers. An empty
    // szPath walks "/". Returns false when the walk was stopped (Stopped()).
    bool ScanDirectoryTree(const std::string& szPath);

    // Whether the job stopped before its end, and why.
    bool Stopped() const { return m_stop.Requested(); }
    StopCause Why() const { return m_stop.Cause(); }
    bool StoppedByUser() const { return m_stop.ByPerson(); }
    // The failure that stopped the job (a results file or journal that can't be written, no memory
    // for a level's list); empty when it was not stopped by a failure.
    const std::string& Failure() const { return Tally().failure; }

    // Files whose rename was refused, directories that could not be searched, questions asked and
    // questions that ended without a new name, in this job.
    int NotRenamed() const { return Tally().notRenamed; }
    int NotSearched() const { return Tally().notSearched; }
    int Questions() const { return Tally().questions; }
    int Skipped() const { return Tally().skipped; }
    // Files examined that keep their names (no number, or kept by a tag or their folder).
    int Kept() const { return Tally().kept; }
    // Files of the selected types that a stopped walk had listed and never examined: the rest of
    // the listings in hand, as far as the file system had delivered them. Nothing more is listed
    // after a stop, so that it ends at once on any drive; RestNotCounted() then says that folders
    // or entries were left that were never listed.
    int NotExamined() const { return m_walked.notExamined; }
    bool RestNotCounted() const { return m_walked.restNotCounted; }

    // The music files of types the job does not rename that the walk met, by type ("m4a", "flac")
    // in the order first met, with their numbers.
    const std::vector<std::pair<std::string, int>>& OtherTypesFound() const
    {
        return Tally().otherTypes;
    }

    // New names given in this job that begin with '-' (most commands read such a name as an
    // option), the first of them, and the name the rule with separators would have given it
    // instead (empty when that name too would begin with '-' or be empty).
    int DashNames() const { return Tally().dashNames; }
    const std::string& FirstDashName() const { return Tally().firstDashName; }
    const std::string& FirstDashNameWithSeparators() const { return Tally().firstDashWithSeparators; }

    // Shows the counts on the status lines now (the end of a walk does it by itself).
    void ShowCountsNow() { m_own.ShowCounts(true); }

private:
    class Worker;

    const RenameTally& Tally() const { return m_own.Tally(); }
    int WorkersFor(const std::string& top) const;
    bool ScanInWorkers(const std::string& top, int workers);
    bool WalkHere(const std::string& top);
    std::vector<std::unique_ptr<Worker>> MakeWorkers(int count, FaceCalls& calls,
                                                     RenameRecorder* recorder,
                                                     const std::function<void()>& showNow);
    void FlushResults();

    JobState& m_state;
    ConflictQuestion& m_question;
    const TypeFilter m_types;
    const RuleOptions m_rule;
    DirectorySource& m_directories;
    std::unique_ptr<RenameTarget> m_ownTarget;   // the system's, when the hooks give none
    RenameTarget& m_target;
    JobStop m_ownStop;   // the job's stop when the hooks give none
    JobStop& m_stop;
    const RenamerHooks m_hooks;
    // The job's own walker: the whole walk with one worker, a file handed over by name, and the
    // sum of the folder workers' tallies.
    FileRenamer m_own;
    WalkTally m_walked;
};

} // namespace pelrin
