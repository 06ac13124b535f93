#pragma once

// Where a job's results lines go. The rule formats each line straight into Pending(); Commit hands
// what is pending to the kernel. A durable output (the results file) writes on every Commit, so a
// job killed at any moment leaves whole lines only and every rename but the one in flight has its
// line. Reserve is asked before each rename: an output that could not store the rename's line
// answers false, and the job stops before renaming anything it could not report.

#include "platform/os/fileio.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pelrin {

// What one results line says. name and newName are full paths (a directory's for kNotSearched).
enum class LineKind {
    kRenamed,          // 'name' is now 'newName' (an undo: the job's new name has its old one back)
    kKept,             // 'name' is still 'name'
    kKeptByTag,        // 'name' was kept: reason 'newName' (the tag that keeps it; none for a
                       // file its folder keeps: 'name' was kept: reason)
    kNotRenamed,       // 'name' was not renamed to 'newName': reason
    kNotRenamedBack,   // 'name' was not renamed back to 'newName': reason (an undo)
    kNotSearched,      // 'name' was not searched: reason
    kHidden,           // 'name' was not renamed: the new name 'newName' would hide the file
    kWouldAsk,         // 'name' would ask: 'newName' is taken / no name is left (a dry run)
    kSkipped,          // a question about name was answered with skip: no line in the text
    kStopped,          // the job or undo was stopped: reason is the sentence that says so
    // Files named like a track and playlists (engine/playlists/):
    kFollowed,           // 'name' follows its track as 'newName'
    kNotFollowed,        // 'name' does not follow its track to 'newName': reason
    kPlaylistUpdated,    // 'name' was updated: reason (the count of entries) entries
    kPlaylistNotUpdated, // 'name' was not updated: reason
    kPlaylistRestored,   // 'name' has its content from before the job back
    kPlaylistNotRestored,// 'name' was not given its content from before the job back: reason
};

// Appends a name to a line with the quotes around it.
using NameWriter = void (*)(std::string* line, std::string_view name);

// Appends the text line of kind to *out (nothing for kSkipped); each name goes through write, or
// between single quotes as it is when write is null.
void FormatResultLine(std::string* out, LineKind kind, std::string_view name,
                      std::string_view newName, std::string_view reason, NameWriter write = nullptr);

class ResultsOutput {
public:
    virtual ~ResultsOutput() = default;

    // The lines formatted but not yet handed over.
    std::string& Pending() { return m_pending; }

    // Formats one line into Pending(). The text form keeps the names' exact bytes; an output for
    // a person or a program may write its lines in a form of its own.
    virtual void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                         std::string_view reason)
    {
        FormatResultLine(&m_pending, kind, name, newName, reason);
    }

    // True when lines of up to bytes more than are pending can be stored. False (with Error())
    // when they can't: the disk is full, the file would pass its size limit.
    virtual bool Reserve(std::size_t bytes) = 0;

    // Hands the pending lines over after a rename. False (with Error()) when they could not be
    // written.
    virtual bool Commit() = 0;

    // Hands every pending line over now: before a question and at the end of a job.
    virtual bool Flush() { return Commit(); }

    // An output of its own for one folder worker of a job, writing to the same place beside the
    // others without waiting for them: its lines are whole and in its own order, and its failures
    // are this output's too. Null when the lines can only go through this output itself, one
    // thread at a time.
    virtual std::unique_ptr<ResultsOutput> ForWorker() { return nullptr; }

    bool Failed() const { return !m_error.empty(); }
    // The system's reason for the first failure, empty while there was none.
    const std::string& Error() const { return m_error; }

protected:
    bool Fail(int error);

    std::string m_pending;
    std::string m_error;
};

} // namespace pelrin
