#pragma once

// Renaming that never replaces an existing entry.

#include <atomic>
#include <functional>
#include <string>

namespace pelrin {

// How a rename was carried out.
enum class RenameMethod {
    kNoReplaceFlag,    // renameat2 with RENAME_NOREPLACE: atomic, refuses an existing target
    kLinkUnlink,       // hard link to the new name (refuses an existing target), then unlink the old
    kCheckThenRename,  // lstat says the new name is free, then rename(): the last resort
};

// Renames oldPath to newPath unless newPath already exists (as anything: file, directory,
// symbolic link, dangling or not). The flag is tried first; where the file system refuses it, a
// hard link and the removal of the old name; where it has no hard links, an existence check right
// before rename(). A symbolic link is renamed as the link itself. On failure returns false, leaves
// both names as they were and puts the system's error text into *reason (if given). *used (if
// given) tells the method that was tried last.
bool RenameNoReplace(const std::string& oldPath, const std::string& newPath, std::string* reason,
                     RenameMethod* used = nullptr);

// What one file system was found to refuse. The first refusal of the flag (EINVAL, ENOSYS,
// EOPNOTSUPP) or of hard links (EPERM, EOPNOTSUPP, ENOSYS: the file system has none) is kept here,
// so that the following renames on that file system go straight to the way that works instead of
// asking again for every file. Shared by the threads of one job.
struct RenameRefusals {
    std::atomic<bool> flag{false};
    std::atomic<bool> link{false};
};

// The same for two names in the directory open as dirfd (or relative to the working directory
// with AT_FDCWD): from and to are resolved relative to it, so the length of the full path never
// matters. Returns 0 when the entry was moved, or the errno value of the failure (EEXIST when
// something holds the new name). With learned, a way that file system refused before is not tried
// again, and a new refusal is kept there.
int RenameNoReplaceAt(int dirfd, const char* from, const char* to, RenameMethod* used = nullptr,
                      RenameRefusals* learned = nullptr);

// Test hooks: make the fallbacks reachable on a file system that does not need them, and let a
// test act right before the call that moves the entry.
struct RenameTestHooks {
    bool refuseFlag = false;          // behave as if RENAME_NOREPLACE were refused (EINVAL)
    bool refuseLink = false;          // behave as if hard links were refused (EPERM)
    std::function<void()> beforeMove; // runs just before each renameat2, link or rename call
    std::function<void(RenameMethod)> tried; // told of every way tried, refused ones included
};

// Installs hooks for the following calls; SetRenameTestHooks({}) restores normal behaviour.
void SetRenameTestHooks(RenameTestHooks hooks);

} // namespace pelrin
