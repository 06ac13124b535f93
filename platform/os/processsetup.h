#pragma once

// Settings that hold for the whole process, made once when a program starts (the window, the
// command line, the benchmark), never by library code on every job.

namespace pelrin {

// Raises the soft limit of open files to the hard limit, so that a deep tree can hold one open
// directory per level, and ignores SIGXFSZ, so that a write past the file-size limit fails with
// EFBIG (and is reported) instead of ending the process. Keeps the allocator to one arena for all
// threads, so that the folder workers' memory stays within what docs/benchmark.md promises.
void SetUpProcess();

} // namespace pelrin
