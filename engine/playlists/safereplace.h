#pragma once

// Replacing a file with new bytes without ever losing it: the bytes are written to a new file
// beside it in the same folder, given the old file's mode and owner, flushed to the disk, and
// renamed over the old file only when the old file is still the one that was read (same device,
// inode, size and modification time). A symbolic link, a file that can't be written and a file
// that changed are left as they are, with the reason.

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

namespace pelrin {

// True when two stat results are the same file in the same state (device, inode, size, time).
bool SameFileState(const struct stat& a, const struct stat& b);

// Replaces name inside dirfd with content while it is still expected: WriteNewFile with a flush,
// then PutNewFile. With keepTime, the new file gets the modification time keepTime. With newName,
// the new bytes go to newName instead (never replacing anything there) and name is removed: a
// playlist that is also named like a renamed track is updated and renamed in one step. False
// with *reason ("it is a symbolic link", "it was changed by another program during the job", "it
// cannot be written: ...").
bool ReplaceFile(int dirfd, const std::string& name, std::string_view content,
                 const struct stat& expected, const timespec* keepTime, std::string* reason,
                 const std::string& newName = {});

// The two steps of ReplaceFile, so that a job writes every new file first and flushes them all
// at once (syncfs) before any takes its place: one flush for 2,000 playlists, not 2,000.
// WriteNewFile writes content beside name (*temp gets the new file's name), with name's mode and
// owner, flushed to the disk when flush is true.
bool WriteNewFile(int dirfd, const std::string& name, std::string_view content,
                  const struct stat& expected, const timespec* keepTime, bool flush,
                  std::string* temp, std::string* reason);
// Puts the new file temp in name's place while name is still expected; removes temp otherwise.
bool PutNewFile(int dirfd, const std::string& name, const std::string& temp,
                const struct stat& expected, std::string* reason, const std::string& newName = {});

// The same check without writing anything: whether ReplaceFile would go ahead (a dry run).
bool MayReplaceFile(int dirfd, const std::string& name, const struct stat& expected,
                    std::string* reason);

inline constexpr char kChangedDuringJob[] = "it was changed by another program during the job";

// Test hook: called right before the new file is renamed over the old one (a test changes the
// old file there). Null when unset; set only while no job runs.
void SetBeforeReplaceHookForTesting(void (*hook)(int dirfd, const char* name));

} // namespace pelrin
