#pragma once

// Where the command line's results lines go: standard output, and with --results also a results
// file written as the window writes results.txt.

#include "engine/resultsoutput.h"

#include <cstddef>
#include <functional>
#include <string>

namespace pelrin::cli {

// How lines are written to standard output.
enum class LineFormat {
    kText,   // the results lines, every name quoted for a terminal (cli/quoting.h)
    kNull,   // --null: per line the fields word, name, new name, reason, each ended by a NUL
};

// Writes the lines to a descriptor (standard output) through a buffer: handed over when the buffer
// is full, before a question and at the end, so that a shell pipe gets few large writes. A failed
// write (a closed pipe) never stops the job: the output stops writing and remembers the failure.
class StreamOutput final : public ResultsOutput {
public:
    StreamOutput(int fd, LineFormat format) : m_fd(fd), m_format(format) {}
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override;
    bool Flush() override;

    // The system's reason for the failed write, empty while every write succeeded.
    const std::string& WriteError() const { return m_writeError; }

    // Called before each write: a progress line on the same terminal is cleared first.
    std::function<void()> beforeWrite;
    // The word of a question answered with skip in a --null record; null for no record (a dry
    // run, whose questions have their "would-ask" records).
    const char* skippedWord = "skipped";

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    int m_fd;
    LineFormat m_format;
    std::string m_writeError;
};

// Hands every line to two outputs, each formatting it in its own way. Room is reserved in both
// before a rename, and a failure of either fails the tee with that output's reason.
class TeeOutput final : public ResultsOutput {
public:
    TeeOutput(ResultsOutput& first, ResultsOutput& second) : m_outputs{&first, &second} {}
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    bool Flush() override;

private:
    bool Pass(bool flush);
    bool TakeFailure();
    ResultsOutput* m_outputs[2];
};

} // namespace pelrin::cli
