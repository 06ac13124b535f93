#pragma once

// Ctrl+C, SIGTERM and SIGHUP end a job, an undo or a dry run of pelrin-cli as Stop does in the
// window: they set the work's one stop, which the work reads before each file, so that it ends
// after the file in hand with its results whole, its journal closed and a stopped line. A second
// Ctrl+C within 2 seconds of the first ends the program at once, as a kill would (the journal
// still lets the undo take the job back).
//
// The handlers also write a byte into a pipe, so that a question waiting on the terminal
// (WakeFd) hears the stop although its read would go on after the signal.

#include "engine/stop/jobstop.h"
#include "platform/os/handles.h"

namespace pelrin::cli {

class StopSignals {
public:
    // Sets stop on SIGINT (StopCause::kUser), SIGTERM and SIGHUP (StopCause::kExit) while this
    // object lives; one at a time in a process.
    explicit StopSignals(JobStop& stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop signal came; -1 when the pipe could not be made.
    int WakeFd() const { return m_read.get(); }
    // The first stop signal that came, or 0.
    static int Received();
    // The exit status for the signal that stopped the work: 128 plus its number (130 for
    // SIGINT, 143 for SIGTERM, 129 for SIGHUP); 0 when none came.
    static int ExitStatus();

private:
    FdHandle m_read;
    FdHandle m_write;
};

} // namespace pelrin::cli
