#pragma once

// The results file of a job: "results.txt" in a given directory. It is locked for the job (a
// second job on the same file is refused and leaves it as it was), emptied, and written with one
// write() per rename, so that it survives a crash. Room for the coming lines is reserved ahead of
// the file's end, so a full disk or the file-size limit is met before a rename, not after it.

#include "engine/results/resultsoutput.h"
#include "platform/os/handles.h"

#include <memory>
#include <mutex>
#include <string>

namespace pelrin {

class ResultsFile final : public ResultsOutput {
public:
    ResultsFile() = default;
    ~ResultsFile() override;

    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // Creates dir + "/results.txt" (no '/' is doubled when dir ends in one). On failure returns
    // false and puts the system's error text into *reason (if given); InUse() then tells whether
    // another job holds the file.
    bool Create(const std::string& dir, std::string* reason);

    // Creates the file at exactly path; the same otherwise.
    bool CreateAt(const std::string& path, std::string* reason);

    // True after Create failed because another job is writing the file.
    bool InUse() const { return m_inUse; }

    bool IsOpen() const { return m_file && m_file->fd; }
    // The open file's descriptor (-1 when none is open), for writers of their own.
    int Descriptor() const { return m_file ? m_file->fd.get() : -1; }

    // The path of the file last created (or tried).
    const std::string& Path() const { return m_path; }

    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    // Commits, and takes up a failure of any worker's writer as this file's own.
    bool Flush() override;
    // A worker's writer of the same open file: each Commit is one write() at the file's end, which
    // the kernel keeps whole beside the other writers' ones; room is reserved for all of them.
    std::unique_ptr<ResultsOutput> ForWorker() override;

    // Writes what is pending, gives back the room reserved past the end and closes the file;
    // returns false with the error text when anything could not be stored. Closing when nothing
    // is open succeeds.
    bool Close(std::string* reason);

private:
    // The open file and what its writers (the job's and its folder workers') have done with it.
    struct OpenFile {
        FdHandle fd;
        std::mutex mutex;                  // guards the counts and the error
        bool canReserve = true;            // false on a file system without fallocate
        unsigned long long written = 0;    // bytes handed to the kernel
        unsigned long long promised = 0;   // bytes reserved for lines not yet written
        unsigned long long reserved = 0;   // the file's blocks are allocated up to here
        std::string error;                 // the first failure of any writer
    };

    explicit ResultsFile(std::shared_ptr<OpenFile> file) : m_file(std::move(file)), m_worker(true) {}
    // Under the open file's lock: makes room for the file's lines and promised ones up to needed.
    bool ReserveUpTo(unsigned long long needed);
    bool FailShared(int error);

    std::shared_ptr<OpenFile> m_file;
    const bool m_worker = false;   // a folder worker's writer: it never closes the file
    std::string m_path;
    bool m_inUse = false;
    unsigned long long m_promised = 0;   // this writer's part of the file's promised bytes
};

} // namespace pelrin
