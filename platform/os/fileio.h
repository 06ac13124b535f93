#pragma once

// Small file services shared by the journal, the results file and the settings file: error texts,
// complete writes and reads, folders made on demand, and flushing to the disk.

#include <functional>
#include <string>

namespace pelrin {

// Puts the system's text for error into *reason (when given) and returns false.
bool FailWith(int error, std::string* reason);

// Writes every byte of data to fd, going on after partial writes and interrupted calls. Returns 0
// or the errno value of the failure.
int WriteAll(int fd, const char* data, std::size_t size);

// Appends everything fd holds from its offset on to *text. Returns 0 or the errno value.
int ReadAll(int fd, std::string* text);

// Makes dir and the folders above it that are missing, for this user only (mode 0700); existing
// folders are left as they are. False with *reason when a part can't be made or is no folder.
bool MakeDirectories(const std::string& dir, std::string* reason);

// Hands the data of the file open as fd to the disk (fdatasync), so that it survives a power cut.
// Returns 0 or the errno value.
int FlushToDisk(int fd);

// Tests see each FlushToDisk through hook, whose return value stands for fdatasync's (0 or an
// errno value), so that a flush left out or failing shows on any file system; an empty hook
// restores the system's. Set only while no other thread flushes.
void SetFlushToDiskHookForTesting(std::function<int(int fd)> hook);

// Makes the entries of a folder (files created, renamed or removed in it) survive a power cut.
// Returns 0 or the errno value.
int SyncDirectory(const std::string& dir);

} // namespace pelrin
