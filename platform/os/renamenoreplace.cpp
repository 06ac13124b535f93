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
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK;
}

enum class Outcome { kDone, kFailed, kRefused };

Outcome TryNoReplaceFlag(const char* from, const char* to, int* error)
{
    if (Hooks().refuseFlag) {
        *error = EINVAL;
        return Outcome::kRefused;
    }
    BeforeMove();
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return Outcome::kDone;
    *error = errno;
    return FlagRefused(*error) ? Outcome::kRefused : Outcome::kFailed;
}

Outcome TryLinkUnlink(const char* from, const char* to, int* error)
{
    if (Hooks().refuseLink) {
        *error = EPERM;
        return Outcome::kRefused;
    }
    BeforeMove();
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, not its target, so a renamed
    // link stays a link.
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) {
        *error = errno;
        return LinkRefused(*error) ? Outcome::kRefused : Outcome::kFailed;
    }
    if (::unlink(from) != 0) {
        // Both names now point at the file; take the new one back so nothing changed.
        *error = errno;
        ::unlink(to);
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Outcome CheckThenRename(const char* from, const char* to, int* error)
{
    // FIXME: a name that appears between this check and rename() is replaced; file systems that
    // take neither the flag nor hard links (FAT) offer nothing better.
    struct stat st;
    if (::lstat(to, &st) == 0) {
        *error = EEXIST;
        return Outcome::kFailed;
    }
    if (errno != ENOENT) {
        *error = errno;
        return Outcome::kFailed;
    }
    BeforeMove();
    if (::rename(from, to) != 0) {
        *error = errno;
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

} // namespace

bool RenameNoReplace(const std::string& oldPath, const std::string& newPath, std::string* reason,
                     RenameMethod* used)
{
    // The C calls see a path only up to its first NUL byte; such a path names something else.
    if (oldPath.find('\0') != std::string::npos || newPath.find('\0') != std::string::npos)
        return Fail(EINVAL, reason);

    const char* from = oldPath.c_str();
    const char* to = newPath.c_str();
    int error = 0;

    if (used)
        *used = RenameMethod::kNoReplaceFlag;
    Outcome outcome = TryNoReplaceFlag(from, to, &error);
    if (outcome == Outcome::kRefused) {
        if (used)
            *used = RenameMethod::kLinkUnlink;
        outcome = TryLinkUnlink(from, to, &error);
    }
    if (outcome == Outcome::kRefused) {
        if (used)
            *used = RenameMethod::kCheckThenRename;
        outcome = CheckThenRename(from, to, &error);
    }
    return outcome == Outcome::kDone ? true : Fail(error, reason);
}

void SetRenameTestHooks(RenameTestHooks hooks)
{
    Hooks() = std::move(hooks);
}

} // namespace pelrin
