#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelrin {

namespace {

RenameTestHooks& Hooks()
{
    static RenameTestHooks hooks;
    return hooks;
}

void BeforeMove()
{
    if (Hooks().beforeMove)
        Hooks().beforeMove();
}

bool Fail(int error, std::string* reason)
{
    if (reason)
        *reason = std::strerror(error);
    return false;
}

// Errors by which a file system says it does not support the no-replace flag.
bool FlagRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Errors by which a file system says it has no hard links (or none here).
bool LinkRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK;
}

// Of those, the ones that speak for the whole file system. EXDEV and EMLINK (too many links to
// this file) are about one file and are met again per file.
bool LinksAbsent(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

void Tried(RenameMethod method)
{
    if (Hooks().tried)
        Hooks().tried(method);
}

enum class Outcome { kDone, kFailed, kRefused };

Outcome TryNoReplaceFlag(int dirfd, const char* from, const char* to, int* error)
{
    Tried(RenameMethod::kNoReplaceFlag);
    if (Hooks().refuseFlag) {
        *error = EINVAL;
        return Outcome::kRefused;
    }
    BeforeMove();
    if (::renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0)
        return Outcome::kDone;
    *error = errno;
    return FlagRefused(*error) ? Outcome::kRefused : Outcome::kFailed;
}

Outcome TryLinkUnlink(int dirfd, const char* from, const char* to, int* error)
{
    Tried(RenameMethod::kLinkUnlink);
    if (Hooks().refuseLink) {
        *error = EPERM;
        return Outcome::kRefused;
    }
    BeforeMove();
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, not its target, so a renamed
    // link stays a link.
    if (::linkat(dirfd, from, dirfd, to, 0) != 0) {
        *error = errno;
        return LinkRefused(*error) ? Outcome::kRefused : Outcome::kFailed;
    }
    if (::unlinkat(dirfd, from, 0) != 0) {
        // Both names now point at the file; take the new one back so nothing changed.
        *error = errno;
        ::unlinkat(dirfd, to, 0);
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Outcome CheckThenRename(int dirfd, const char* from, const char* to, int* error)
{
    // FIXME: a name that appears between this check and rename() is replaced; file systems that
    // take neither the flag nor hard links (FAT) offer nothing better.
    Tried(RenameMethod::kCheckThenRename);
    struct stat st;
    if (::fstatat(dirfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *error = EEXIST;
        return Outcome::kFailed;
    }
    if (errno != ENOENT) {
        *error = errno;
        return Outcome::kFailed;
    }
    BeforeMove();
    if (::renameat(dirfd, from, dirfd, to) != 0) {
        *error = errno;
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

} // namespace

int RenameNoReplaceAt(int dirfd, const char* from, const char* to, RenameMethod* used,
                      RenameRefusals* learned)
{
    int error = 0;
    if (used)
        *used = RenameMethod::kNoReplaceFlag;
    Outcome outcome = Outcome::kRefused;
    if (!learned || !learned->flag.load(std::memory_order_relaxed)) {
        outcome = TryNoReplaceFlag(dirfd, from, to, &error);
        if (outcome == Outcome::kRefused && learned)
            learned->flag.store(true, std::memory_order_relaxed);
    }
    if (outcome == Outcome::kRefused && (!learned || !learned->link.load(std::memory_order_relaxed))) {
        if (used)
            *used = RenameMethod::kLinkUnlink;
        outcome = TryLinkUnlink(dirfd, from, to, &error);
        if (outcome == Outcome::kRefused && learned && LinksAbsent(error))
            learned->link.store(true, std::memory_order_relaxed);
    }
    if (outcome == Outcome::kRefused) {
        if (used)
            *used = RenameMethod::kCheckThenRename;
        outcome = CheckThenRename(dirfd, from, to, &error);
    }
    return outcome == Outcome::kDone ? 0 : error;
}

bool RenameNoReplace(const std::string& oldPath, const std::string& newPath, std::string* reason,
                     RenameMethod* used)
{
    // The C calls see a path only up to its first NUL byte; such a path names something else.
    if (oldPath.find('\0') != std::string::npos || newPath.find('\0') != std::string::npos)
        return Fail(EINVAL, reason);
    const int error = RenameNoReplaceAt(AT_FDCWD, oldPath.c_str(), newPath.c_str(), used);
    return error == 0 ? true : Fail(error, reason);
}

void SetRenameTestHooks(RenameTestHooks hooks)
{
    Hooks() = std::move(hooks);
}

} // namespace pelrin
