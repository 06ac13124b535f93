#pragma once

// Flushes many new files to the disk at once. A flush of a new file waits for a commit of the file
// system's journal; flushes made at the same time share one commit, so 2,000 playlists flushed by
// 32 threads cost about 60 commits, where one after the other they cost 2,000 (1 ms each on this
// project's disk). syncfs would flush everything else waiting on the drive as well.

#include <string>
#include <vector>

namespace pelrin {

// Flushes each file (whole paths) with fdatasync, up to kFlushThreads at a time. Returns 0, or
// the errno value of the first failure; *failed gets the index of each file that failed.
int FlushFilesInParallel(const std::vector<std::string>& paths, std::vector<bool>* failed);

inline constexpr unsigned kFlushThreads = 32;

} // namespace pelrin
