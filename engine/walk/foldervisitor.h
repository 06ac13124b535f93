#pragma once

// What a walk hands to the one who works on the files it finds. Each walker (the job's own thread
// with one worker, or each folder worker) has a visitor of its own, so a visitor is never called
// from two threads.

#include "platform/os/dirlisting.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pelrin {

// The folder being listed: open as fd, shown as path (no final '/', except for "/" itself), on the
// file system device (0 when unknown). listingIdentity says whether its listing gives the files'
// own inode numbers (lstat's); where it does not (FUSE, exFAT, overlay), a journal asks each file.
struct FolderPlace {
    int fd = -1;
    std::string path;
    dev_t device = 0;
    bool listingIdentity = true;
};

class FolderVisitor {
public:
    virtual ~FolderVisitor() = default;
    // The walk entered place (levels nest) and, later, left the folder entered last.
    virtual void EnterFolder(const FolderPlace& place) = 0;
    virtual void LeaveFolder() = 0;
    // Before each entry of a listing.
    virtual void BeforeEntry() {}
    // A file of place (anything but a directory, a symbolic link to one, or an entry that
    // vanished). False when the walk must end.
    virtual bool VisitFile(const FolderPlace& place, const char* name, ino_t inode) = 0;
    // The folder path could not be listed (or not to its end), for reason.
    virtual void NotSearched(const std::string& path, std::string_view reason) = 0;
    // After a stop: whether a file that was listed and never visited would have been examined.
    virtual bool Selects(const FolderPlace& place, const ListedEntry& entry) const = 0;
};

} // namespace pelrin
