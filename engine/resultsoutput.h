#pragma once

// Where a job's results lines go. The rule formats each line straight into Pending(); Commit hands
// what is pending to the kernel. A durable output (the results file) writes on every Commit, so a
// job killed at any moment leaves whole lines only and every rename but the one in flight has its
// line. Reserve is asked before each rename: an output that could not store the rename's line
// answers false, and the job stops before renaming anything it could not report.

#include "platform/os/fileio.h"

#include <cstddef>
#include <string>

namespace pelrin {

class ResultsOutput {
public:
    virtual ~ResultsOutput() = default;

    // The lines formatted but not yet handed over.
    std::string& Pending() { return m_pending; }

    // True when lines of up to bytes more than are pending can be stored. False (with Error())
    // when they can't: the disk is full, the file would pass its size limit.
    virtual bool Reserve(std::size_t bytes) = 0;

    // Hands the pending lines over after a rename. False (with Error()) when they could not be
    // written.
    virtual bool Commit() = 0;

    // Hands every pending line over now: before a question and at the end of a job.
    virtual bool Flush() { return Commit(); }

    bool Failed() const { return !m_error.empty(); }
    // The system's reason for the first failure, empty while there was none.
    const std::string& Error() const { return m_error; }

protected:
    bool Fail(int error);

    std::string m_pending;
    std::string m_error;
};

} // namespace pelrin
