#pragma once

// Streaming directory listings, opened relative to the directory above them so that a tree of any
// depth and path length can be walked. The walk reads every directory through a DirectorySource,
// so that tests can put a listing of their own in place of the system's (for example one that
// delivers names in sorted order, as some file systems do).

#include <sys/types.h>

#include <memory>
#include <string>

namespace pelrin {

// One entry as a listing delivers it. name is valid until the next call of Next.
struct ListedEntry {
    const char* name = nullptr;
    unsigned char type = 0;   // the d_type value of <dirent.h>; DT_UNKNOWN when the system can't tell
    ino_t ino = 0;            // the inode number the listing gives
};

// An open listing of one directory, read entry by entry; closed when destroyed.
class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;
    // Fills *entry and returns true, or returns false at the end of the listing or on a read error.
    virtual bool Next(ListedEntry* entry) = 0;
    // Like Next, but only from what the file system has delivered already: false once that is
    // used up, without asking the file system for more. A stopped walk counts what is left with
    // it and so ends at once, however large the folder and however slow the drive. A listing that
    // can't tell delivers nothing more.
    virtual bool NextDelivered(ListedEntry* entry)
    {
        (void)entry;
        return false;
    }
    // The errno value of the read error that ended the listing, or 0 when it simply ended.
    virtual int Error() const { return 0; }
    // The open directory: its entries are renamed and examined relative to it.
    virtual int Fd() const = 0;
};

class DirectorySource {
public:
    virtual ~DirectorySource() = default;
    // Opens a listing of name, relative to the directory open as parentFd (AT_FDCWD: the working
    // directory; an absolute name ignores parentFd). With followSymlink false a name that is a
    // symbolic link is not listed. Returns null with errno set when it can't be listed.
    virtual std::unique_ptr<DirectoryListing> Open(int parentFd, const char* name,
                                                   bool followSymlink) = 0;
};

// The system's listings: openat/fdopendir/readdir, in the order the file system gives, no snapshot.
DirectorySource& SystemDirectories();

} // namespace pelrin
