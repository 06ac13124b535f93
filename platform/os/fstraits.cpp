#include "platform/os/fstraits.h"

#include "platform/os/fstypes.h"

#include <linux/magic.h>

#include <array>

namespace pelrin {

namespace {

struct KnownType {
    unsigned long type;
    FsTraits traits;
};

constexpr FsTraits kLocalParallel{.renamesFoldersInParallel = true, .listingGivesIdentity = true};
constexpr FsTraits kRemote{.waitsPerCall = true, .inodesChangeAtMount = true};
constexpr FsTraits kMadeUpInodes{.inodesChangeAtMount = true};

constexpr std::array kKnownTypes{
    KnownType{EXT4_SUPER_MAGIC, kLocalParallel},   // ext2, ext3 and ext4
    KnownType{XFS_SUPER_MAGIC, kLocalParallel},
    KnownType{BTRFS_SUPER_MAGIC, kLocalParallel},
    KnownType{TMPFS_MAGIC, kLocalParallel},
    KnownType{fstype::kFuse, kRemote},   // sshfs, rclone, exFAT and NTFS through FUSE, ...
    KnownType{NFS_SUPER_MAGIC, kRemote},
    KnownType{SMB_SUPER_MAGIC, kRemote},
    KnownType{fstype::kSmb2, kRemote},
    KnownType{fstype::kCifs, kRemote},
    KnownType{fstype::kCeph, kRemote},
    KnownType{V9FS_MAGIC, kRemote},
    KnownType{AFS_SUPER_MAGIC, kRemote},
    // Coda keeps its files' numbers across mounts.
    KnownType{CODA_SUPER_MAGIC, FsTraits{.waitsPerCall = true}},
    KnownType{MSDOS_SUPER_MAGIC, kMadeUpInodes},   // vfat and msdos
    KnownType{fstype::kExfat, kMadeUpInodes},      // the kernel's own exFAT
};

} // namespace

FsTraits TraitsOf(unsigned long fsType)
{
    for (const KnownType& known : kKnownTypes) {
        if (known.type == fsType)
            return known.traits;
    }
    return {};
}

} // namespace pelrin
