#include "engine/playlists/safereplace.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

void (*g_beforeReplace)(int, const char*) = nullptr;

bool Fail(std::string* reason, const std::string& text)
{
    *reason = text;
    return false;
}

// Whether this process may write the file st describes: root by any write bit, as a shell's
// `[ -w ]` would not tell (root may write anything), so that a file made read-only stays so.
bool Writable(int dirfd, const std::string& name, const struct stat& st)
{
    if (::geteuid() == 0)
        return (st.st_mode & 0222) != 0;
    return ::faccessat(dirfd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

// Checks that name inside dirfd is still expected and may be written; *now gets its state.
bool StillExpected(int dirfd, const std::string& name, const struct stat& expected,
                   struct stat* now, std::string* reason)
{
    if (::fstatat(dirfd, name.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(reason, errno == ENOENT ? std::string(kChangedDuringJob)
                                            : std::string("it cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(now->st_mode))
        return Fail(reason, "it is a symbolic link");
    if (!S_ISREG(now->st_mode) || !SameFileState(*now, expected))
        return Fail(reason, kChangedDuringJob);
    if (!Writable(dirfd, name, *now))
        return Fail(reason, "it cannot be written: it is read-only");
    return true;
}

// A new file beside name, for this process only until it takes name's place.
std::string TempName(const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    return "." + name + ".pelrin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Writes content to the new file fd with the mode, owner and (optionally) time of the old one;
// 0 or the errno value.
int FillNewFile(int fd, std::string_view content, const struct stat& old, const timespec* keepTime)
{
    if (int error = WriteAll(fd, content.data(), content.size()); error != 0)
        return error;
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return errno;
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return errno;
    if (keepTime) {
        const timespec times[2] = {{0, UTIME_OMIT}, *keepTime};
        if (::futimens(fd, times) != 0)
            return errno;
    }
    return 0;
}

// The new file temp takes newName, never replacing anything, and name goes.
// FIXME: a kill between the two leaves both names; the undo then finds the old bytes at name and
// refuses to give newName's bytes back over them.
bool MoveInstead(int dirfd, const std::string& name, const std::string& temp,
                 const std::string& newName, std::string* reason)
{
    if (const int error = RenameNoReplaceAt(dirfd, temp.c_str(), newName.c_str()); error != 0) {
        ::unlinkat(dirfd, temp.c_str(), 0);
        return Fail(reason, error == EEXIST ? "the name '" + newName + "' is taken"
                                            : std::string("it cannot be written: ") + std::strerror(error));
    }
    ::unlinkat(dirfd, name.c_str(), 0);
    return true;
}

} // namespace

void SetBeforeReplaceHookForTesting(void (*hook)(int, const char*)) { g_beforeReplace = hook; }

bool SameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool MayReplaceFile(int dirfd, const std::string& name, const struct stat& expected,
                    std::string* reason)
{
    struct stat now {};
    return StillExpected(dirfd, name, expected, &now, reason);
}

bool WriteNewFile(int dirfd, const std::string& name, std::string_view content,
                  const struct stat& expected, const timespec* keepTime, bool flush,
                  std::string* temp, std::string* reason)
{
    struct stat now {};
    if (!StillExpected(dirfd, name, expected, &now, reason))
        return false;
    *temp = TempName(name);
    FdHandle fd(::openat(dirfd, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Fail(reason, std::string("it cannot be written: ") + std::strerror(errno));
    int error = FillNewFile(fd.get(), content, now, keepTime);
    if (error == 0 && flush)
        error = FlushToDisk(fd.get());
    if (error == 0 && fd.reset() != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(dirfd, temp->c_str(), 0);
        return Fail(reason, std::string("it cannot be written: ") + std::strerror(error));
    }
    return true;
}

bool PutNewFile(int dirfd, const std::string& name, const std::string& temp,
                const struct stat& expected, std::string* reason, const std::string& newName)
{
    if (g_beforeReplace)
        g_beforeReplace(dirfd, name.c_str());
    // FIXME: another program may still change the file between this look and the rename;
    // renameat2's RENAME_EXCHANGE would let the old file be looked at after the swap.
    struct stat now {};
    if (!StillExpected(dirfd, name, expected, &now, reason)) {
        ::unlinkat(dirfd, temp.c_str(), 0);
        return false;
    }
    if (!newName.empty())
        return MoveInstead(dirfd, name, temp, newName, reason);
    if (::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) {
        const int renameError = errno;
        ::unlinkat(dirfd, temp.c_str(), 0);
        return Fail(reason, std::string("it cannot be written: ") + std::strerror(renameError));
    }
    return true;
}

bool ReplaceFile(int dirfd, const std::string& name, std::string_view content,
                 const struct stat& expected, const timespec* keepTime, std::string* reason,
                 const std::string& newName)
{
    std::string temp;
    return WriteNewFile(dirfd, name, content, expected, keepTime, true, &temp, reason) &&
           PutNewFile(dirfd, name, temp, expected, reason, newName);
}

} // namespace pelrin
