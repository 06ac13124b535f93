#pragma once

// Takes back the renames of one journal, in reverse order. A file is renamed back only when the
// entry at its new name is still the very file the job renamed (same device and inode) and the
// old name is free; the rename never replaces anything. Lines go to a ResultsOutput as a job's do:
//   'NEW' is now 'OLD'
//   'NEW' was not renamed back to 'OLD': REASON
// A rename that was recorded but never made (the job was killed just before it) is passed over
// silently. Works at any depth: directories are opened one component at a time.

#include "engine/journalreader.h"
#include "engine/jobstate.h"

#include <string>

namespace pelrin {

class ResultsOutput;

struct UndoResult {
    int renamedBack = 0;      // files that have their old names back
    int notRenamedBack = 0;   // files that could not be renamed back (each has its line)
    std::string stopReason;   // non-empty when the results output failed and the undo stopped
    std::string markError;    // non-empty when the journal could not be marked undone
};

// Undoes journal, writing lines to out (may be null) and showing the counts on state.SBox as a
// job does (state.nexamined: renames looked at; state.nrenamed: renamed back). Marks the journal
// undone when it has run to its end.
UndoResult UndoJournal(const Journal& journal, ResultsOutput* out, JobState& state);

} // namespace pelrin
