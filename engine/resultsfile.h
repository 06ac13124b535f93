#pragma once

// The results file of a job: "results.txt" in a given directory, created empty (an old one is
// truncated), written through a large stdio buffer and closed on every way out.

#include "platform/os/handles.h"

#include <cstdio>
#include <memory>
#include <string>

namespace pelrin {

class ResultsFile {
public:
    ResultsFile() = default;
    ~ResultsFile();

    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // Creates dir + "/results.txt" (no '/' is doubled when dir ends in one). On failure returns
    // false and puts the system's error text into *reason (if given).
    bool Create(const std::string& dir, std::string* reason);

    // Creates the file at exactly path; the same otherwise.
    bool CreateAt(const std::string& path, std::string* reason);

    // The open stream, or null when none is open.
    std::FILE* Stream() const { return m_file.get(); }

    // The path of the file last created (or tried).
    const std::string& Path() const { return m_path; }

    // Flushes and closes the stream; returns false with the error text when anything written could
    // not be stored. Closing when nothing is open succeeds.
    bool Close(std::string* reason);

private:
    FileHandle m_file;
    std::unique_ptr<char[]> m_buffer;
    std::string m_path;
};

} // namespace pelrin
