// Volumes told by name: the mount table read, the mount that holds a folder, a folder's place on
// its volume and where that place is after the volume was mounted again.

#include "engine/volume.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/sysmacros.h>

#include <map>
#include <string>
#include <vector>

namespace pelrin {
namespace {

// A stick (8:17, UUID 4A1B-22C3), a FUSE drive of a program (0:51), the root (8:2) and a bind
// mount of a folder of the stick.
constexpr char kMountInfo[] =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "40 22 8:17 / /media/u/MY\\040STICK rw,nosuid shared:30 master:2 - vfat /dev/sdb1 rw\n"
    "41 22 0:51 / /mnt/fuse rw,nosuid - fuse.slowfs /srv/backing\\040a rw,user_id=0\n"
    "not a mount line\n"
    "42 22 8:17 /music /srv/music rw - vfat /dev/sdb1 rw\n";

std::string Uuids(dev_t device)
{
    return device == makedev(8, 17) ? "4A1B-22C3" : "";
}

TEST(Volume, TheMountTableIsRead)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].device, makedev(8, 17));
    EXPECT_EQ(mounts[1].mountPoint, "/media/u/MY STICK");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].fsType, "fuse.slowfs");
    EXPECT_EQ(mounts[2].source, "/srv/backing a");
    EXPECT_EQ(mounts[3].root, "/music");
}

TEST(Volume, InodesThatChangeAtAMountAreToldByTheFileSystemType)
{
    for (const long type : {long(FUSE_SUPER_MAGIC), long(MSDOS_SUPER_MAGIC), 0x2011BAB0L,
                            long(NFS_SUPER_MAGIC), 0xFF534D42L})
        EXPECT_TRUE(InodesChangeAtMount(type)) << std::hex << type;
    for (const long type : {long(EXT4_SUPER_MAGIC), long(TMPFS_MAGIC), long(BTRFS_SUPER_MAGIC)})
        EXPECT_FALSE(InodesChangeAtMount(type)) << std::hex << type;
}

TEST(Volume, AFolderHasItsPlaceOnItsVolume)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    struct Row {
        const char* what;
        dev_t device;
        std::string path;
        bool found;
        std::string volume;
        std::string under;
    };
    const std::vector<Row> rows = {
        {"stick by UUID", makedev(8, 17), "/media/u/MY STICK/Jazz", true, "uuid:4A1B-22C3", "/Jazz"},
        {"the stick's root", makedev(8, 17), "/media/u/MY STICK", true, "uuid:4A1B-22C3", ""},
        {"a bind mount's root counts", makedev(8, 17), "/srv/music/Jazz", true, "uuid:4A1B-22C3",
         "/music/Jazz"},
        {"FUSE by type and source", makedev(0, 51), "/mnt/fuse/a", true,
         "fs:fuse.slowfs:/srv/backing a", "/a"},
        {"no UUID: type and source", makedev(8, 2), "/home/u", true, "fs:ext4:/dev/sda2", "/home/u"},
        {"a device no mount has", makedev(9, 9), "/media/u/MY STICK", false, "", ""},
        {"a name that only begins like the mount point", makedev(8, 17), "/media/u/MY STICKS",
         false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VolumePlace place;
        ASSERT_EQ(PlaceOf(mounts, row.device, row.path, Uuids, &place), row.found);
        if (!row.found)
            continue;
        EXPECT_EQ(place.volume, row.volume);
        EXPECT_EQ(place.under, row.under);
    }
}

TEST(Volume, APlaceIsFoundWhereverItsVolumeIsMountedNow)
{
    const VolumePlace jazz{"uuid:4A1B-22C3", "/music/Jazz"};
    struct Row {
        const char* what;
        std::string table;
        std::vector<std::string> paths;
    };
    const std::vector<Row> rows = {
        {"mounted as before", kMountInfo,
         {"/media/u/MY STICK/music/Jazz", "/srv/music/Jazz"}},
        {"plugged in again elsewhere, under another device number",
         "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
         "50 22 8:33 / /media/u/MY\\040STICK1 rw - vfat /dev/sdc1 rw\n",
         {"/media/u/MY STICK1/music/Jazz"}},
        {"not mounted", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n", {}},
        {"another stick with the same folders", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                                "51 22 8:49 / /media/u/MY\\040STICK rw - vfat /dev/sdd1 rw\n",
         {}},
        {"a bind mount of another folder of the stick",
         "60 1 8:17 /books /srv/books rw - vfat /dev/sdb1 rw\n", {}},
    };
    // The stick plugged in again is 8:33 now; its UUID is the same.
    auto uuids = [](dev_t device) -> std::string {
        return device == makedev(8, 17) || device == makedev(8, 33) ? "4A1B-22C3" : "";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PathsOf(ParseMountInfo(row.table), jazz, uuids), row.paths);
    }
    // A FUSE drive mounted again by its program, at another place: the same type and source.
    const VolumePlace fuse{"fs:fuse.slowfs:/srv/backing a", ""};
    EXPECT_EQ(PathsOf(ParseMountInfo("70 1 0:60 / /mnt/again rw - fuse.slowfs /srv/backing\\040a rw\n"
                                     "71 1 0:61 / /mnt/other rw - fuse.slowfs /srv/backing\\040b rw\n"),
                      fuse, Uuids),
              std::vector<std::string>{"/mnt/again"});
}

TEST(Volume, TheLastMountAtAPlaceHoldsIt)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "41 22 0:51 / /mnt/fuse rw - fuse.a a rw\n"
        "43 41 0:52 / /mnt/fuse rw - fuse.b b rw\n");
    const MountEntry* mount = MountHolding(mounts, makedev(0, 52), "/mnt/fuse/x");
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->source, "b");
    EXPECT_EQ(MountHolding(mounts, makedev(8, 2), "/mnt/fuse/x")->mountPoint, "/");
}

} // namespace
} // namespace pelrin
