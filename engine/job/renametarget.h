#pragma once

// What a rename does to the tree: the system's renames, which never replace anything, or a plan
// that renames nothing (the dry run, engine/job/plan.h).

#include <sys/types.h>

#include <memory>

namespace pelrin {

// What holds a name in a directory.
enum class NameHolder { kNothing, kDirectory, kOther };

// Carries out the renames of a job.
class RenameTarget {
public:
    virtual ~RenameTarget() = default;
    // The walk enters (and later leaves) the directory open as dirfd, on the file system device
    // (0 when unknown); levels nest.
    virtual void EnterDirectory(int dirfd, dev_t device)
    {
        (void)dirfd;
        (void)device;
    }
    virtual void LeaveDirectory() {}
    // Renames from to to inside dirfd without ever replacing anything: 0, or the errno value of
    // the failure (EEXIST when something holds to).
    virtual int Rename(int dirfd, const char* from, const char* to) = 0;
    // What holds name inside dirfd now.
    virtual NameHolder WhatHolds(int dirfd, const char* name) = 0;
    // A target of the same kind for one more folder worker of the job, sharing what must be
    // shared; null when this target can serve one walker only.
    virtual std::unique_ptr<RenameTarget> ForWorker() { return nullptr; }
    // True when the renames are the file system's own work, which a second processor shares on a
    // local disk; false for a plan, whose work on a local disk is the listing alone.
    virtual bool RenamesOnDisk() const { return true; }
};

// The system's renames (RenameNoReplaceAt). Each target learns, per file system, which way of
// renaming without replacing the file system refuses, and tries it no more; its workers share
// what it learned.
std::unique_ptr<RenameTarget> NewSystemRenames();

// A file known by its device and inode, whatever its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

// The identity of the file open as fd; unknown when fd is not open or can't be looked at.
FileIdentity IdentityOf(int fd);

} // namespace pelrin
