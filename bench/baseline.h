#pragma once

// The least a program can do for the same job: the yardstick for the engine's speed.

#include <array>
#include <string>

namespace pelrin::bench {

struct BaselineCounts {
    long examined = 0;
    long renamed = 0;
};

// Walks top with the fewest system calls the job needs: openat/fdopendir/readdir relative to the
// parent, renameat2 with RENAME_NOREPLACE relative to the listing (rename first, nothing looked
// up), the lines formatted into a buffer and handed to fd with one write after each rename. No
// path splitting, no job state, no status text. Every conflict is skipped.
BaselineCounts RunBaseline(const std::string& top, const std::array<bool, 4>& typecode, int fd);

} // namespace pelrin::bench
