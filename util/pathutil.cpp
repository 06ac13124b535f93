/*
 * Splits paths at the last '/' and '.' and joins them again, trims a character from either end of
 * a string, and asks the system whether entries exist. FileExists builds its path with MergePath
 * and passes it to FileExistsAt; the other routines stand alone and keep no state.
 */
#include "util/pathutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

void SplitPath(const std::string& path, std::string* drive, std::string* dir, std::string* name,
               std::string* ext)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot before the last slash belongs to a folder and is ignored: "a.b/c" gives name "c" and
    // an empty ext.
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();

    if (drive)
        drive->clear();
    if (dir)
        dir->assign(path, 0, nameStart);
    if (name)
        name->assign(path, nameStart, dot - nameStart);
    if (ext)
        ext->assign(path, dot, std::string::npos);
}

void MergePath(std::string* out, const std::string& drive, const std::string& dir,
               const std::string& name, const std::string& ext)
{
    out->clear();
    if (!drive.empty()) {
        out->push_back(drive.front());
        out->push_back(':');
    }
    if (!dir.empty()) {
        out->append(dir);
        // A dir that already ends in '/' is not doubled: "d/" and "d" both give "d/name".
        if (dir.back() != '/')
            out->push_back('/');
    }
    out->append(name);
    if (!ext.empty()) {
        if (ext.front() != '.')
            out->push_back('.');
        out->append(ext);
    }
}

FolderAndName SplitFolderAndName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // A slash at index 0 gives folder "/" rather than an empty one: "/f" gives "/" and "f".
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string MergePath(const std::string& drive, const std::string& dir, const std::string& name,
                      const std::string& ext)
{
    std::string out;
    MergePath(&out, drive, dir, name, ext);
    return out;
}

void StripL(std::string& line, char car)
{
    // When line is all car, find_first_not_of gives npos and the whole line is erased.
    line.erase(0, line.find_first_not_of(car));
}

void StripR(std::string& line, char car)
{
    const std::size_t last = line.find_last_not_of(car);
    // When line is all car, npos maps to 0 and the line is emptied; "ab//" stripped of '/' keeps
    // "ab".
    line.erase(last == std::string::npos ? 0 : last + 1);
}

bool DirExists(const std::string& querydir)
{
    // A name holding a NUL byte cannot be created: the creation "fails".
    if (querydir.find('\0') != std::string::npos)
        return true;
    if (::mkdir(querydir.c_str(), 0777) != 0)
        return true;
    // Nothing was there: leave the file system as it was. A failed removal changes nothing
    // about the answer.
    ::rmdir(querydir.c_str());
    return false;
}

bool FileExistsAt(const std::string& path)
{
    // No entry can have a NUL byte in its name; the C call would see a shorter path.
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat st;
    // lstat does not follow a link, so a link to a directory counts as an existing non-directory.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode);
}

bool FileExistsAt(int dirfd, const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !S_ISDIR(st.st_mode);
}

bool ReadWorkingDirectory(std::string* dir, std::string* reason)
{
    // Starts at 256 bytes and doubles on each ERANGE (256, 512, 1024...) until the path and its
    // terminator fit.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            // This cuts the string at the terminator that getcwd wrote.
            buffer.resize(std::strlen(buffer.c_str()));
            *dir = std::move(buffer);
            return true;
        }
        if (errno != ERANGE) {
            *reason = std::strerror(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& qdrv, const std::string& qcdir, const std::string& qnme,
                const std::string& qext)
{
    return FileExistsAt(MergePath(qdrv, qcdir, qnme, qext));
}

} // namespace pelrin
