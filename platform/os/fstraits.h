#pragma once

// What the engine knows of each file system type (statfs's f_type), in one table: how many folder
// workers it wants, whether a listing can be trusted for the files' identities, whether an undo can
// know its files by inode after a remount. A type not in the table has none of these traits: it
// gets one worker, each file is asked with fstatat, and its volume is known by its name.

namespace pelrin {

struct FsTraits {
    // Each call waits for a round trip, or for a process of its own (network and FUSE file
    // systems): many folder workers hide the wait.
    bool waitsPerCall = false;
    // A local file system whose renames in different folders take no lock in common but the
    // folders' own, so that two processors rename twice as fast.
    bool renamesFoldersInParallel = false;
    // readdir's d_ino is the file's own inode, and every file shares its directory's device.
    bool listingGivesIdentity = false;
    // Inode numbers (or the device number) are made up again at each mount.
    bool inodesChangeAtMount = false;
};

FsTraits TraitsOf(unsigned long fsType);

} // namespace pelrin
