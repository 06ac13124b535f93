// Appending the count of lost renames to a journal that another program cut under its job.

#include "engine/journal/journalcut.h"

#include "engine/journal/journalformat.h"
#include "platform/os/fileio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace pelrin {

namespace {

// What is left of a cut journal.
struct LeftOver {
    std::uint64_t content = 0;    // bytes before the first NUL (the writer's room made ahead)
    std::uint64_t wholeEnd = 0;   // bytes up to the end of the last whole line in them
    std::uint64_t records = 0;    // move (or rename) records among those lines
    std::string head;             // the first bytes, as many as the job's header has
};

// Counts one whole line by its first bytes (at most 8 kept).
void CountLine(std::string_view start, LeftOver* left)
{
    if (start.starts_with(std::string(journalkey::kMove) + " ") ||
        start.starts_with(std::string(journalkey::kRename) + " "))
        ++left->records;
}

// Reads fd from its start in blocks up to its first NUL byte or its end. False on a read error.
bool ReadLeftOver(int fd, std::size_t headerSize, LeftOver* left)
{
    constexpr std::size_t kKept = 8;
    std::string block(64 * 1024, '\0');
    std::string start;           // the first bytes of the line in hand
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = block[static_cast<std::size_t>(i)];
            if (c == '\0')
                return true;
            ++left->content;
            if (left->head.size() < headerSize)
                left->head.push_back(c);
            if (c != '\n') {
                if (start.size() < kKept)
                    start.push_back(c);
                continue;
            }
            CountLine(start, left);
            left->wholeEnd = left->content;
            start.clear();
        }
        offset += n;
    }
}

// True when path names the file open as fd, which is still linked.
bool SameFile(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
           ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

} // namespace

bool NoteLostRenames(int fd, const std::string& path, const std::string& header,
                     const std::function<std::uint64_t(std::uint64_t)>& madeFrom)
{
    if (!SameFile(fd, path))
        return false;
    LeftOver left;
    if (!ReadLeftOver(fd, header.size(), &left))
        return false;
    // The records left are the job's first ones, in the order it wrote them.
    const std::uint64_t lost = madeFrom(left.records);
    if (lost == 0)
        return true;
    // What is left must be the job's own: its header, or the start of it when the cut took part
    // of the header. Anything else was written by another program, and is not touched.
    const std::size_t same = std::min(left.head.size(), header.size());
    if (left.head.compare(0, same, header, 0, same) != 0)
        return false;
    std::uint64_t at = left.wholeEnd;
    std::string tail;
    if (left.content < header.size()) {
        at = left.content;
        tail = header.substr(static_cast<std::size_t>(at));
    }
    tail += LostLine(lost);
    if (::ftruncate(fd, static_cast<off_t>(at)) != 0 || ::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0)
        return false;
    return WriteAll(fd, tail.data(), tail.size()) == 0 && FlushToDisk(fd) == 0;
}

} // namespace pelrin
