#pragma once

// Which volume a folder is on, told in a way that survives unmounting and mounting again. Some
// file systems number their inodes anew at every mount (FUSE, FAT, exFAT, network file systems),
// so a folder's device and inode numbers say nothing about it after a stick was plugged in again.
// For those the journal names the volume instead, plus the folder's path under the volume's root.
// A file system on a block device (FUSE's fuseblk and a FUSE program given a device included) is
// named by its UUID, read from the device: the device's name only says which slot the stick is in.
// A network share is named by its type and source (server and export). Where nothing tells one
// medium from another (a FUSE program without a device, a device without a UUID), the volume is
// unknown: its name still says where to look for it (type and mount source), and the undo asks
// whether the drive found there is the job's.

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

// What the system tells of block devices, for naming volumes; tests give their own.
struct DeviceLookup {
    // The device number of the block device at path; 0 when path is not one.
    std::function<dev_t(const std::string& path)> blockDevice;
    // The UUID of the file system on the block device `device`, whose node is `node` when known
    // (empty otherwise); empty when it has none or it can't be read.
    std::function<std::string(dev_t device, const std::string& node)> uuid;
};
// The system's: stat for the device, and for the UUID the file system read from the device
// (libblkid, which needs read access to it), else the /dev/disk/by-uuid links (udev's).
const DeviceLookup& SystemDevices();
// devices, asked at most once per device number: for the many mounts of one look at the table.
DeviceLookup Remembering(const DeviceLookup& devices);

// The UUID from the /dev/disk/by-uuid links whose target is the block device `device`.
std::string UuidFromDiskLinks(dev_t device);
// The UUID that the file system on the block device at node gives (libblkid's low-level probe);
// empty when node is not the block device `device`, can't be read or has no UUID.
std::string UuidFromDevice(dev_t device, const std::string& node);

// The block device a mount's file system is on: its own device number where that is a block
// device's, else (FUSE, whose device numbers are anonymous) its source when that is a block
// device. 0 for none; *node is the device's node when the source names it.
dev_t BlockDeviceOf(const MountEntry& mount, const DeviceLookup& devices, std::string* node);

// The volume's name:
//   "uuid:UUID"            a file system on a block device that has a UUID;
//   "fs:TYPE:SOURCE"       a file system without a block device that is not FUSE (a network
//                          share: the server and the export);
//   "unknown:TYPE:SOURCE"  nothing tells the medium: FUSE without a block device, a block device
//                          whose file system gives no UUID.
std::string VolumeName(const MountEntry& mount, const DeviceLookup& devices);
// True when a recorded volume name tells its medium from every other one: "uuid:" names, and
// "fs:" names of network shares. Journals written before "unknown:" existed named a FUSE drive
// or a device without a UUID "fs:TYPE:SOURCE" (a FUSE type, or a source in /dev): not known.
bool VolumeIsKnown(std::string_view name);
// True when mount is the volume recorded as name: the same UUID; for other names, the same type
// and mount source (all there is to go by).
bool IsVolume(const MountEntry& mount, std::string_view name, const DeviceLookup& devices);

// Where a folder is: its volume's name and its path under the volume's root ("" for the root).
struct VolumePlace {
    std::string volume;
    std::string under;
};

// The place of path (absolute, normal) on device; false when no mount holds it.
bool PlaceOf(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const DeviceLookup& devices, VolumePlace* place);
// True when path (absolute, normal) on device is the recorded place: its mount is that volume
// (IsVolume) and the path under the volume's root is the same.
bool IsPlace(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const VolumePlace& place, const DeviceLookup& devices);

// The paths where place is now reachable: for each mount of the volume whose root holds the
// folder, its mount point joined with the rest of the path, in mount order.
std::vector<std::string> PathsOf(const std::vector<MountEntry>& mounts, const VolumePlace& place,
                                 const DeviceLookup& devices);

} // namespace pelrin
