#pragma once

// Many folders in flight: on a drive where every file-system call waits for a round trip (a
// network share, a FUSE file system), and on a local disk with a processor to spare, a walk works
// on several folders at once, each folder whole and in listing order by one worker, in the manner
// of a work-stealing directory walker: each worker walks depth first (engine/walk/treewalk.h) and
// hands the subfolders it meets to a shared queue while it has room; a free worker takes the
// newest. Each worker has a visitor of its own. What a worker hands to the thread that started
// the walk goes through FaceCalls, which that thread serves until every worker has ended. See
// docs/threads.md.

#include "engine/stop/jobstop.h"
#include "engine/walk/treewalk.h"

#include <functional>
#include <string>
#include <vector>

namespace pelrin {

class DirectorySource;
class FaceCalls;
class FolderVisitor;
struct WalkProgress;

// One worker of a parallel walk, as the one who made it sees it.
class WalkWorker {
public:
    virtual ~WalkWorker() = default;
    virtual FolderVisitor& Visitor() = 0;
    // On the worker's thread: a folder taken from the queue was walked.
    virtual void FolderDone() {}
    // On the worker's thread, after its last folder: what it still holds is written.
    virtual void Finish() {}
};

// Walks top with one thread per worker, under stop, while the calling thread serves calls (with
// tick between calls and at least every FaceCalls::kTick) until every worker has ended. A worker
// alone hands no folder on: it walks depth first, in the order of a walk on the calling thread.
// progress, when given, counts the folders met and walked. Returns what the workers left after a
// stop; its restNotCounted is also set when folders waited that no worker took.
WalkTally WalkInParallel(const std::string& top, DirectorySource& directories,
                         const JobStop& stop, FaceCalls& calls,
                         const std::vector<WalkWorker*>& workers,
                         const std::function<void()>& tick, WalkProgress* progress = nullptr);

} // namespace pelrin
