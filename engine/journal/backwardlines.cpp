// Lines newest first: blocks are read going back from the end; a line that spans blocks is put
// together from them. What has been returned is dropped, so memory stays one block and one line.

#include "engine/journal/backwardlines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelrin {

BackwardLines::BackwardLines(int fd, std::uint64_t end, std::uint64_t lines)
    : m_fd(fd), m_start(end), m_number(lines + 1)
{
}

bool BackwardLines::ReadBlockBefore()
{
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, m_start));
    std::string block(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_fd, block.data() + got, size - got,
                                  static_cast<off_t>(m_start - size + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;   // the file became shorter under the reader
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    m_start -= size;
    m_data.insert(0, block);
    return true;
}

bool BackwardLines::Previous(std::string_view* line, std::uint64_t* number)
{
    if (m_error != 0 || m_number <= 1)
        return false;
    // m_data ends with the '\n' of the line wanted; the line begins after the '\n' before it.
    for (;;) {
        if (m_data.empty() && (!ReadBlockBefore() || m_data.empty()))
            return false;
        const std::size_t before =
            m_data.size() >= 2 ? m_data.rfind('\n', m_data.size() - 2) : std::string::npos;
        if (before != std::string::npos || m_start == 0) {
            const std::size_t begin = before == std::string::npos ? 0 : before + 1;
            m_line.assign(m_data, begin, m_data.size() - 1 - begin);
            m_data.resize(begin);
            --m_number;
            *line = m_line;
            *number = m_number;
            return true;
        }
        if (!ReadBlockBefore())
            return false;
    }
}

} // namespace pelrin
