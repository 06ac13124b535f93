#include "bench/baseline.h"

#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace pelrin::bench {

namespace {

bool Selected(const char* name, const std::array<bool, 4>& typecode)
{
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
    std::FILE* fo;
    BaselineCounts counts;
    std::string target;

    // path holds the directory; entries are appended to it and cut off again.
    void Walk(std::string& path)
    {
        DirHandle dir(::opendir(path.c_str()));
        if (!dir)
            return;
        const std::size_t base = path.size();
        while (const dirent* e = ::readdir(dir.get())) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            path.resize(base);
            path += '/';
            path += name;
            if (e->d_type == DT_DIR) {
                Walk(path);
                continue;
            }
            if (!Selected(name, typecode))
                continue;
            ++counts.examined;
            if (name[0] < '0' || name[0] > '9') {
                std::fprintf(fo, "'%s' is still '%s'\n", path.c_str(), path.c_str());
                continue;
            }
            const char* dot = std::strrchr(name, '.');
            const char* end = dot ? dot : name + std::strlen(name);
            const char* first = name;
            while (first < end && *first >= '0' && *first <= '9')
                ++first;
            while (first < end && *first == ' ')
                ++first;
            while (end > first && end[-1] == ' ')
                --end;
            if (first == end)
                continue;   // nothing left: skipped
            target.assign(path, 0, base + 1);
            target.append(first, end);
            if (dot)
                target.append(dot);
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0)
                continue;   // taken: skipped
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
                continue;
            ++counts.renamed;
            std::fprintf(fo, "'%s' is now '%s'\n", path.c_str(), target.c_str());
        }
        path.resize(base);
    }
};

} // namespace

BaselineCounts RunBaseline(const std::string& top, const std::array<bool, 4>& typecode,
                           std::FILE* fo)
{
    Walker walker{typecode, fo, {}, {}};
    std::string path = top;
    walker.Walk(path);
    return walker.counts;
}

} // namespace pelrin::bench
