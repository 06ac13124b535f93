/*
 * Renames selected files whose names start with a digit and writes one quoted line per file to fd,
 * so the engine's speed can be timed against it. Walker carries the current path, the output
 * buffer and the counts through the recursive Walk. RunBaseline starts Walk at top and then writes
 * out the lines still buffered.
 */
#include "bench/baseline.h"

#include "engine/results/resultsoutput.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <cstring>

namespace pelrin::bench {

namespace {

bool Selected(const char* name, const std::array<bool, 4>& typecode)
{
    // typecode[0] selects every file whatever its name; flags 1 to 3 select .mp3, .m4a and .m4p,
    // matched without regard to case after the last dot.
    if (typecode[0])
        return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    return (typecode[1] && ::strcasecmp(dot, ".mp3") == 0) ||
           (typecode[2] && ::strcasecmp(dot, ".m4a") == 0) ||
           (typecode[3] && ::strcasecmp(dot, ".m4p") == 0);
}

struct Walker {
    const std::array<bool, 4>& typecode;
    int fd;
    BaselineCounts counts;
    std::string path;     // the directory being listed
    std::string target;   // the new name
    std::string out;      // lines not yet written

    // base is this directory's path length, so the directory part is written twice, once on each
    // side of mid.
    void Line(std::size_t base, const char* name, const char* mid, const char* newName,
              std::size_t newLength)
    {
        out += '\'';
        out.append(path, 0, base);
        out += '/';
        out += name;
        out += mid;
        out.append(path, 0, base);
        out += '/';
        out.append(newName, newLength);
        out += "'\n";
    }

    void Walk(int parentFd, const char* name)
    {
        FdHandle dirFd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd)
            return;
        DirHandle dir(::fdopendir(dirFd.get()));
        if (!dir)
            return;
        // fdopendir now owns the descriptor and closes it with dir; releasing it keeps FdHandle
        // from closing it too, while fd still serves openat and renameat2 below.
        const int fd = dirFd.release();
        const std::size_t base = path.size();
        while (const dirent* e = ::readdir(dir.get())) {
            const char* entry = e->d_name;
            if (entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0')))
                continue;
            if (e->d_type == DT_DIR) {
                path += '/';
                path += entry;
                Walk(fd, entry);
                // Cuts path back to this directory before the next entry.
                path.resize(base);
                continue;
            }
            if (!Selected(entry, typecode))
                continue;
            ++counts.examined;
            // These "still" lines wait in out until the next rename's write or the final flush.
            if (entry[0] < '0' || entry[0] > '9') {
                Line(base, entry, "' is still '", entry, std::strlen(entry));
                continue;
            }
            const char* dot = std::strrchr(entry, '.');
            const char* end = dot ? dot : entry + std::strlen(entry);
            const char* first = entry;
            // For "01 Dreams.mp3" the digits and the space are skipped, giving "Dreams.mp3"; for
            // "2024.mp3" nothing is left.
            while (first < end && *first >= '0' && *first <= '9')
                ++first;
            while (first < end && *first == ' ')
                ++first;
            while (end > first && end[-1] == ' ')
                --end;
            if (first == end)
                continue;   // nothing left: skipped
            target.assign(first, end);
            if (dot)
                target.append(dot);
            // RENAME_NOREPLACE makes the call fail when the new name exists, instead of
            // overwriting it.
            if (::renameat2(fd, entry, fd, target.c_str(), RENAME_NOREPLACE) != 0)
                continue;   // taken: skipped
            ++counts.renamed;
            Line(base, entry, "' is now '", target.data(), target.size());
            WriteAll(this->fd, out.data(), out.size());
            out.clear();
        }
    }
};

} // namespace

BaselineCounts RunBaseline(const std::string& top, const std::array<bool, 4>& typecode, int fd)
{
    Walker walker{typecode, fd, {}, top, {}, {}};
    walker.Walk(AT_FDCWD, top.c_str());
    // Writes the lines left after the last rename.
    WriteAll(fd, walker.out.data(), walker.out.size());
    return walker.counts;
}

} // namespace pelrin::bench
