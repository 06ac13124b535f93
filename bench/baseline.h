#pragma once

// The least a program can do for the same job: the yardstick for the engine's speed.

#include <array>
#include <cstdio>
#include <string>

namespace pelrin::bench {

struct BaselineCounts {
    long examined = 0;
    long renamed = 0;
};

// Walks top with the same system calls as the engine (streamed readdir, one lstat for the new
// name, one renameat2 with RENAME_NOREPLACE, one buffered fprintf per line) and nothing else:
// no path splitting, no job state, no status text. Every conflict is skipped.
BaselineCounts RunBaseline(const std::string& top, const std::array<bool, 4>& typecode,
                           std::FILE* fo);

} // namespace pelrin::bench
