#pragma once

// The results file of a job: "results.txt" in a given directory. It is locked for the job (a
// second job on the same file is refused and leaves it as it was), emptied, and written with one
// write() per rename, so that it survives a crash. Room for the coming lines is reserved ahead of
// the file's end, so a full disk or the file-size limit is met before a rename, not after it.

#include "engine/resultsoutput.h"
#include "platform/os/handles.h"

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

    bool IsOpen() const { return static_cast<bool>(m_fd); }
    // The open file's descriptor (-1 when none is open), for writers of their own.
    int Descriptor() const { return m_fd.get(); }

    // The path of the file last created (or tried).
    const std::string& Path() const { return m_path; }

    bool Reserve(std::size_t bytes) override;
    bool Commit() override;

    // Writes what is pending, gives back the room reserved past the end and closes the file;
    // returns false with the error text when anything could not be stored. Closing when nothing
    // is open succeeds.
    bool Close(std::string* reason);

private:
    FdHandle m_fd;
    std::string m_path;
    bool m_inUse = false;
    bool m_canReserve = true;      // false on a file system without fallocate
    unsigned long long m_written = 0;    // bytes handed to the kernel
    unsigned long long m_reserved = 0;   // the file's blocks are allocated up to here
};

} // namespace pelrin
