#pragma once

// Many folders in flight: on a drive where every file-system call waits for a round trip (a
// network share, a FUSE file system), and on a local disk with a processor to spare, a job works
// on several folders at once, each folder whole and in listing order by one worker. Each worker is
// a Renamer of its own over the same rule, with its own copy of the file in question. A worker
// writes its results lines itself (through an output of its own where the job's output gives
// one); the listener's rows and a question it hands to the job's own thread, the one that called
// ScanDirectoryTree, and waits until that thread has dealt with them. See docs/threads.md.

#include "engine/stop/jobstop.h"
#include "platform/os/dirlisting.h"
#include "util/briefmutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelrin {

class OutcomeListener;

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

// What a worker has counted so far, published for the job's thread to show.
struct WorkerCounts {
    std::atomic<int> examined{0};
    std::atomic<int> renamed{0};
};

// Calls that workers hand to the job's thread. Run waits until the job's thread has made the
// call; Serve makes the calls as they come until every worker has ended. No lock is held while a
// call is made, so a question that waits for a person holds up only the worker that asked it.
class FaceCalls {
public:
    // How long the job's thread waits for a call before its tick runs again.
    static constexpr std::chrono::milliseconds kTick{50};

    // waiter, when not null, is where the job's thread waits between calls (a window's event
    // loop); a call handed over and a worker's end wake it.
    explicit FaceCalls(OutcomeListener* waiter = nullptr) : m_waiter(waiter) {}

    void Run(const std::function<void()>& call);
    // Makes the calls handed over until ended() workers equal workers; tick runs between calls
    // and at least every kTick, with no lock held.
    void Serve(int workers, const std::function<void()>& tick);
    void WorkerEnded();
    // Held for a few microseconds by whoever uses the job's shared outputs and counts: the job's
    // thread while it shows the counts, a worker while it writes its results lines there. Never
    // held across a question.
    BriefMutex& FacesLock() { return m_faces; }
    // A question is open on the job's thread: workers keep their lines for the shared outputs
    // (Asking(), under the faces lock) until EndQuestion, so that nothing is written into it.
    void BeginQuestion();
    void EndQuestion();
    bool Asking() const { return m_asking; }
    // Waits, with the faces lock held by faces, until the open question was answered.
    void WaitForAnswer(std::unique_lock<BriefMutex>& faces);

private:
    struct Call {
        const std::function<void()>* call;
        bool done = false;
    };
    // Waits for a call or a worker's end, for at most kTick; lock holds m_mutex on entry and
    // on return.
    void AwaitCall(std::unique_lock<std::mutex>& lock);
    void WakeServer();

    OutcomeListener* const m_waiter;
    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_made;
    std::deque<Call*> m_calls;
    int m_ended = 0;
    BriefMutex m_faces;
    bool m_asking = false;                    // guarded by m_faces
    std::condition_variable_any m_answered;   // m_asking became false
};

} // namespace pelrin
