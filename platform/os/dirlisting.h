#pragma once

// Streaming directory listings. The walk reads every directory through a DirectorySource, so that
// tests can put a listing of their own in place of the system's (for example one that delivers
// names in sorted order, as some file systems do).

#include <memory>
#include <string>

namespace pelrin {

// One entry as a listing delivers it. name is valid until the next call of Next.
struct ListedEntry {
    const char* name = nullptr;
    unsigned char type = 0;   // the d_type value of <dirent.h>; DT_UNKNOWN when the system can't tell
};

// An open listing of one directory, read entry by entry; closed when destroyed.
class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;
    // Fills *entry and returns true, or returns false at the end of the listing or on a read error.
    virtual bool Next(ListedEntry* entry) = 0;
};

class DirectorySource {
public:
    virtual ~DirectorySource() = default;
    // Opens a listing of path, or returns null when it can't be listed. With followSymlink false
    // a path whose last component is a symbolic link is not listed.
    virtual std::unique_ptr<DirectoryListing> Open(const std::string& path, bool followSymlink) = 0;
};

// The system's listings: opendir/readdir, in the order the file system gives, no snapshot.
DirectorySource& SystemDirectories();

} // namespace pelrin
