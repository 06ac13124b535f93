#pragma once

// Tests take a journal back in one call: JournalUndo's Prepare and Run, a refusal in
// UndoResult::refusal.

#include "engine/undo/undo.h"

namespace pelrin::testing {

// sameDrive: the user said that a drive nothing tells from another is the job's (--same-drive).
inline UndoResult UndoJournal(const Journal& journal, ResultsOutput* out, JobState& state,
                              bool sameDrive = false)
{
    JournalUndo undo;
    undo.SameDrive(sameDrive);
    if (!undo.Prepare(journal.path)) {
        UndoResult result;
        result.refusal = undo.Refusal();
        result.busy = undo.Busy();
        result.holder = undo.Holder();
        return result;
    }
    return undo.Run(out, state);
}

} // namespace pelrin::testing
