#pragma once

// The walk over a directory tree: depth first, pre-order, each listing streamed as the file system
// delivers it, every directory opened relative to the one above it, so that a tree of any depth
// and path length is walked. Symbolic links to directories are neither entered nor handed over.
// In a parallel walk (engine/walk/parallelwalk.h) each worker walks the folders it takes from the
// queue this way, and hands the subfolders it meets to the queue while it has room.

#include "engine/stop/jobstop.h"
#include "engine/walk/foldervisitor.h"

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

namespace pelrin {

class FolderQueue;
struct WalkProgress;

// What a walk that was stopped left: the files of the selected types it had listed and never
// handed over, and whether folders or entries were left that were never listed.
struct WalkTally {
    int notExamined = 0;
    bool restNotCounted = false;

    void Add(const WalkTally& other)
    {
        notExamined += other.notExamined;
        restNotCounted = restNotCounted || other.restNotCounted;
    }
};

class TreeWalk {
public:
    // queue, when given, takes the subfolders met while it has room.
    // progress, when given, counts each folder met (the top one is counted by whoever starts the
    // walk) and each folder walked to its end or found unreadable.
    TreeWalk(DirectorySource& directories, FolderVisitor& visitor, const JobStop& stop,
             FolderQueue* queue = nullptr, WalkProgress* progress = nullptr)
        : m_directories(directories),
          m_visitor(visitor),
          m_stop(stop),
          m_queue(queue),
          m_progress(progress)
    {
    }

    // Walks the folder name inside parentFd, shown as path, and every folder below it; top is
    // the job's top folder (name is then a path, AT_FDCWD its base, and it may be reached through
    // a symbolic link). The stop is read before each entry: once set, the walk ends after the file
    // in hand and nothing more is listed. False when the walk was stopped or the visitor ended it.
    bool Walk(int parentFd, const char* name, const std::string& path, bool top);

    const WalkTally& Tally() const { return m_tally; }

private:
    bool WalkLevel(int parentFd, const char* name, bool top);
    std::shared_ptr<DirectoryListing> OpenLevel(int parentFd, const char* name, bool top);
    bool WalkSubfolder(const std::shared_ptr<DirectoryListing>& listing, const char* name,
                       char** enteredHead, char** enteredTail);
    bool ListingGivesIdentity(int dirfd, dev_t device);
    void CountLeftOver(DirectoryListing& listing, const ListedEntry* current);
    void CountFolder(std::atomic<int> WalkProgress::*count);

    DirectorySource& m_directories;
    FolderVisitor& m_visitor;
    const JobStop& m_stop;
    FolderQueue* const m_queue;
    WalkProgress* const m_progress;
    FolderPlace m_place;           // the folder being listed
    dev_t m_checkedDevice = 0;     // the file system last asked about its listings
    bool m_checkedTrusted = true;  // its answer
    WalkTally m_tally;
};

} // namespace pelrin
