#pragma once

// Reads the lines of the first bytes of a file newest first, one block at a time from the end,
// so that a file of any length is read holding one block and one line, not the whole file.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelrin {

class BackwardLines {
public:
    // The lines of [0, end) of fd, which ends in '\n' and holds lines lines (end may be 0).
    BackwardLines(int fd, std::uint64_t end, std::uint64_t lines);

    // The line before the one returned last (the last line at first), without its '\n', and its
    // number (the first line is 1); valid until the next call. False at the start of the file or
    // when it could not be read (Error() then gives the errno value).
    bool Previous(std::string_view* line, std::uint64_t* number);
    int Error() const { return m_error; }
    // Where the line returned last begins in the file.
    std::uint64_t Offset() const { return m_start + m_data.size(); }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    bool ReadBlockBefore();

    int m_fd;
    std::uint64_t m_start;     // file offset of m_data[0]
    std::string m_data;        // the bytes read and not yet returned, up to a line end
    std::string m_line;        // the line returned last
    std::uint64_t m_number;    // the number of the line returned last
    int m_error = 0;
};

} // namespace pelrin
