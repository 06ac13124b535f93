#pragma once

// Where the command line's results lines go: standard output, and with --results also a results
// file written as the window writes results.txt.

#include "engine/results/resultsoutput.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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
    StreamOutput(int fd, LineFormat format)
        : m_stream(std::make_shared<Stream>()), m_format(format)
    {
        m_stream->fd = fd;
    }
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override;
    bool Flush() override;
    // A worker's buffer of its own, written to the same descriptor a whole buffer at a time; none
    // while a progress line shares the terminal (beforeWrite), which the job's thread draws.
    std::unique_ptr<ResultsOutput> ForWorker() override;

    // The system's reason for the failed write, empty while every write succeeded. Read once
    // the workers have ended.
    const std::string& WriteError() const { return m_stream->writeError; }

    // Called before each write: a progress line on the same terminal is cleared first.
    std::function<void()> beforeWrite;
    // The word of a question answered with skip in a --null record; null for no record (a dry
    // run, whose questions have their "would-ask" records).
    const char* skippedWord = "skipped";

private:
    // The descriptor and its failure, shared with the workers' buffers.
    struct Stream {
        int fd = -1;
        std::mutex mutex;   // one buffer written at a time
        std::string writeError;
    };

    static constexpr std::size_t kBufferSize = 16 * 1024;
    std::shared_ptr<Stream> m_stream;
    LineFormat m_format;
};

// Hands every line to two outputs, each formatting it in its own way. Room is reserved in both
// before a rename, and a failure of either fails the tee with that output's reason.
class TeeOutput final : public ResultsOutput {
public:
    TeeOutput(ResultsOutput& first, ResultsOutput& second) : m_outputs{&first, &second} {}
    // A tee of both outputs' workers' outputs; none when either has none.
    std::unique_ptr<ResultsOutput> ForWorker() override;
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    bool Flush() override;

private:
    bool Pass(bool flush);
    bool TakeFailure();
    ResultsOutput* m_outputs[2];
    std::unique_ptr<ResultsOutput> m_owned[2];   // a worker's tee owns its outputs
};

} // namespace pelrin::cli
