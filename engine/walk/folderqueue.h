#pragma once

// The folders that a parallel walk met and no worker has walked yet, shared by its workers.

#include "engine/stop/jobstop.h"
#include "platform/os/dirlisting.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelrin {

// A folder waiting for a worker: name inside the listing parent is in (kept open until every
// subfolder it gave was opened), shown as path. A null parent means the top folder, name a path.
struct QueuedFolder {
    std::shared_ptr<DirectoryListing> parent;
    std::string name;
    std::string path;
};

// The folders met and not yet walked. Last in, first out: the walk goes deep first and keeps few
// listings open.
class FolderQueue {
public:
    // Adds the folder name of dir (open as parent) for the next free worker. False when
    // kMostWaiting folders wait already: the worker that met it then walks it itself, so that a
    // folder of thousands of folders keeps few of them waiting in memory.
    bool Push(std::shared_ptr<DirectoryListing> parent, const char* name, const std::string& dir);
    void PushTop(const std::string& top);
    // The next folder for a worker; waits while others may still find more; none when the tree is
    // done or stop is set.
    std::optional<QueuedFolder> Pop(const JobStop& stop);
    // The worker is done with the folder it popped last.
    void Done();
    // Wakes the waiting workers to look at the stop again.
    void WakeAll();
    // True when folders wait that no worker took: after a stop, folders never listed.
    bool AnyWaiting();

    // Enough to keep 16 workers busy.
    static constexpr std::size_t kMostWaiting = 64;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QueuedFolder> m_folders;
    int m_busy = 0;
};

} // namespace pelrin
