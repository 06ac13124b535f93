#pragma once

// Where the command line's results lines go: standard output, and with --results also a results
// file written as the window writes results.txt.

#include "engine/resultsoutput.h"

#include <cstddef>
#include <functional>

namespace pelrin::cli {

// Writes the lines to a descriptor (standard output) through a buffer: handed over when the buffer
// is full, before a question and at the end, so that a shell pipe gets few large writes. A failed
// write (a closed pipe) fails the output, which stops the job.
class StreamOutput final : public ResultsOutput {
public:
    explicit StreamOutput(int fd) : m_fd(fd) {}
    bool Reserve(std::size_t) override { return !Failed(); }
    bool Commit() override;
    bool Flush() override;

    // Called before each write: a progress line on the same terminal ends its line first.
    std::function<void()> beforeWrite;

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    int m_fd;
};

// Hands every line to two outputs. Room is reserved in both before a rename, and a failure of
// either fails the tee with that output's reason.
class TeeOutput final : public ResultsOutput {
public:
    TeeOutput(ResultsOutput& first, ResultsOutput& second) : m_outputs{&first, &second} {}
    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    bool Flush() override;

private:
    bool Pass(bool flush);
    bool TakeFailure();
    ResultsOutput* m_outputs[2];
};

} // namespace pelrin::cli
