#include "engine/walk/workercount.h"

#include "platform/os/fstraits.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace pelrin {

// The number of folder workers on a drive that waits per call.
inline constexpr int kSlowDriveWorkers = 16;
// The most folder workers on a local drive: one per processor up to this many.
inline constexpr int kLocalWorkersMost = 4;
// The most that PELRIN_FOLDER_WORKERS may ask for.
inline constexpr int kMostFolderWorkers = 64;

int FolderWorkersOn(unsigned long fsType)
{
    return TraitsOf(fsType).waitsPerCall ? kSlowDriveWorkers : 1;
}

int ChosenFolderWorkers()
{
    const char* text = std::getenv("PELRIN_FOLDER_WORKERS");
    if (!text || !*text)
        return 0;
    int count = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, count);
    if (error != std::errc() || at != end || count < 1 || count > kMostFolderWorkers)
        return 0;
    return count;
}

int JobFolderWorkersOn(unsigned long fsType)
{
    if (TraitsOf(fsType).waitsPerCall)
        return kSlowDriveWorkers;
    if (!TraitsOf(fsType).renamesFoldersInParallel)
        return 1;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&cpus), 1, kLocalWorkersMost);
}

} // namespace pelrin
