/*
 * Runs a tree walk on several threads: the calling thread puts the top folder in a shared queue,
 * starts one thread per worker, then serves the calls they hand over until each has ended. Each
 * worker pops folders, walks each whole with its own TreeWalk and leaves its tally in its own
 * slot, summed after the joins.
 */
#include "engine/walk/parallelwalk.h"

#include "engine/walk/facecalls.h"
#include "engine/walk/folderqueue.h"

#include <fcntl.h>

#include <optional>
#include <thread>

namespace pelrin {

namespace {

// One worker's thread: folders from the queue, each walked whole, until the tree is done or the
// walk stopped.
void RunWorker(WalkWorker& worker, DirectorySource& directories, FolderQueue& queue, bool alone,
               const JobStop& stop, FaceCalls& calls, WalkProgress* progress, WalkTally* tally)
{
    // With one worker the walk gets no queue, so subfolders are walked in place, depth first.
    TreeWalk walk(directories, worker.Visitor(), stop, alone ? nullptr : &queue, progress);
    while (std::optional<QueuedFolder> folder = queue.Pop(stop)) {
        const bool top = !folder->parent;
        // The top folder's name is a path from the current directory; any other is named inside
        // its parent's open listing.
        const int parentFd = top ? AT_FDCWD : folder->parent->Fd();
        const bool walked = walk.Walk(parentFd, folder->name.c_str(), folder->path, top);
        // Dropping the parent listing lets it close once its last queued subfolder is open.
        folder->parent.reset();
        worker.FolderDone();
        queue.Done();
        // False means a stop or the visitor ended the walk; this worker takes no more folders.
        if (!walked)
            break;
    }
    worker.Finish();
    *tally = walk.Tally();
    // A stop ends the waits of the others too.
    if (stop.Requested())
        queue.WakeAll();
    // Last, since Serve returns once every worker has ended and the tallies are then read.
    calls.WorkerEnded();
}

} // namespace

WalkTally WalkInParallel(const std::string& top, DirectorySource& directories,
                         const JobStop& stop, FaceCalls& calls,
                         const std::vector<WalkWorker*>& workers,
                         const std::function<void()>& tick, WalkProgress* progress)
{
    FolderQueue queue;
    queue.PushTop(top);
    std::vector<WalkTally> tallies(workers.size());
    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i)
        threads.emplace_back(RunWorker, std::ref(*workers[i]), std::ref(directories),
                             std::ref(queue), workers.size() == 1, std::cref(stop),
                             std::ref(calls), progress, &tallies[i]);
    calls.Serve(static_cast<int>(workers.size()), [&] {
        tick();
        if (stop.Requested())
            queue.WakeAll();
    });
    for (std::thread& thread : threads)
        thread.join();
    WalkTally tally;
    for (const WalkTally& one : tallies)
        tally.Add(one);
    // Folders that no worker took after a stop were never listed.
    if (stop.Requested() && queue.AnyWaiting())
        tally.restNotCounted = true;
    return tally;
}

} // namespace pelrin
