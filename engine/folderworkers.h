#pragma once

// Many folders in flight: on a drive where every file-system call waits for a round trip (a
// network share, a FUSE file system), a job works on several folders at once, each folder whole
// and in listing order by one worker. Each worker is a Renamer of its own over the same rule, with
// its own copy of the file in question; whatever a worker has for the faces (results lines, the
// listener's rows, a question) it hands to the job's own thread, the one that called
// ScanDirectoryTree, and waits until that thread has dealt with it. See docs/engine.md.

#include "platform/os/dirlisting.h"
#include "util/briefmutex.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelrin {

// How many folder workers a tree gets whose top folder is on a file system of type fsType
// (statfs's f_type): several where every call waits for a round trip or for a process of its own
// (FUSE, NFS, SMB/CIFS, Ceph, 9P, AFS, Coda), one elsewhere. The job and the undo both ask it.
int FolderWorkersOn(unsigned long fsType);

// How many folder workers a job gets on such a file system: FolderWorkersOn's where each call waits;
// on a local file system that renames in different folders at once (ext4, XFS, Btrfs, tmpfs) one
// per processor the program may run on, at most 4; one elsewhere. The undo keeps FolderWorkersOn:
// its lines go through its caller's thread, which costs more than a second processor gains.
int JobFolderWorkersOn(unsigned long fsType);

// The number of folder workers asked for in the environment (PELRIN_FOLDER_WORKERS, 1 to 64; 1
// walks one folder at a time, depth first, as a job without workers); 0 when none or no valid
// number is given, and the rules above decide.
int ChosenFolderWorkers();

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
    std::optional<QueuedFolder> Pop(const std::atomic<bool>& stop);
    // The worker is done with the folder it popped last.
    void Done();
    // Wakes the waiting workers to look at the stop again.
    void WakeAll();

    // Enough to keep 16 workers busy.
    static constexpr std::size_t kMostWaiting = 64;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QueuedFolder> m_folders;
    int m_busy = 0;
};

// What a worker has counted so far, published for the job's thread to show.
struct WorkerCounts {
    std::atomic<int> examined{0};
    std::atomic<int> renamed{0};
};

// Calls that workers hand to the job's thread. Run waits until the job's thread has made the
// call; Serve makes the calls as they come until every worker has ended.
class FaceCalls {
public:
    void Run(const std::function<void()>& call);
    // Makes the calls handed over until ended() workers equal workers; tick runs between calls
    // and at least every 50 ms.
    void Serve(int workers, const std::function<void()>& tick);
    void WorkerEnded();
    // Held by whoever uses the job's faces: the job's thread while it makes a call handed over or
    // shows the counts, a worker while it writes its results lines.
    BriefMutex& FacesLock() { return m_faces; }

private:
    struct Call {
        const std::function<void()>* call;
        bool done = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_made;
    std::deque<Call*> m_calls;
    int m_ended = 0;
    BriefMutex m_faces;
};

} // namespace pelrin
