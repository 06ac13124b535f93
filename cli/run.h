#pragma once

// What pelrin-cli does once its command line is read: a job (or its dry run), an undo, the list of
// journals. Each returns the exit status.

#include "cli/options.h"

namespace pelrin::cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kIncomplete = 1;   // a file not renamed, a directory not searched
inline constexpr int kCannotStart = 2;  // bad usage, or the job could not start
inline constexpr int kStopped = 3;      // the results file or the journal could not be written
inline constexpr int kStoppedByUser = 130;   // "exit" in the question; a signal gives 128 + its number

int RunJob(const Options& options);
int RunUndo(const Options& options);
int ListJobs();

} // namespace pelrin::cli
