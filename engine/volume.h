#pragma once

// Which volume a folder is on, told in a way that survives unmounting and mounting again. Some
// file systems number their inodes anew at every mount (FUSE, FAT, exFAT, network file systems),
// so a folder's device and inode numbers say nothing about it after a stick was plugged in again.
// For those the journal names the volume instead: the file system's UUID where the system gives
// one (the /dev/disk/by-uuid links), else the file system's type and mount source as
// /proc/self/mountinfo gives them, plus the folder's path under the volume's root.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

// True for file system types (statfs's f_type) whose inode numbers may change between mounts.
bool InodesChangeAtMount(long fsType);

// One line of /proc/self/mountinfo.
struct MountEntry {
    dev_t device = 0;          // major:minor, as st_dev of the files on it
    std::string root;          // the folder of the file system mounted here ("/" for all of it)
    std::string mountPoint;
    std::string fsType;        // "vfat", "fuse.sshfs", ...
    std::string source;        // "/dev/sdb1", the name a FUSE program gave, ...
};

// The entries of a mountinfo text, in its order; lines that are not understood are left out.
// The octal escapes of names (\040 for a space) are undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The entries of /proc/self/mountinfo; empty when it can't be read.
std::vector<MountEntry> ReadMountInfo();

// The mount that holds path (absolute, without "." or ".."): the last mounted entry with device
// whose mount point is path or a folder above it. Null when there is none.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, dev_t device,
                               const std::string& path);

// Gives the UUID of the file system on a device number; empty when it has none.
using UuidOfDevice = std::function<std::string(dev_t)>;
// The UUID from the /dev/disk/by-uuid links whose target is the block device `device`.
std::string UuidFromDiskLinks(dev_t device);

// The volume's name: "uuid:UUID" when uuidOf knows one, else "fs:TYPE:SOURCE".
std::string VolumeName(const MountEntry& mount, const UuidOfDevice& uuidOf);

// Where a folder is: its volume's name and its path under the volume's root ("" for the root).
struct VolumePlace {
    std::string volume;
    std::string under;
};

// The place of path (absolute, normal) on device; false when no mount holds it.
bool PlaceOf(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const UuidOfDevice& uuidOf, VolumePlace* place);

// The paths where place is now reachable: for each mount of the volume whose root holds the
// folder, its mount point joined with the rest of the path, in mount order.
std::vector<std::string> PathsOf(const std::vector<MountEntry>& mounts, const VolumePlace& place,
                                 const UuidOfDevice& uuidOf);

} // namespace pelrin
