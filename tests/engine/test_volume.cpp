// Volumes told by name: the mount table read, the mount that holds a folder, a folder's place on
// its volume and where that place is after the volume was mounted again.

#include "engine/journal/volume.h"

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

// The block device nodes of the tables below, and the UUIDs on them: the stick's (8:17), the
// root's (8:2, whose file system has none), and two sticks that FUSE drivers read (7:0 and 8:49).
DeviceLookup Devices(std::map<dev_t, std::string> uuids = {{makedev(8, 17), "4A1B-22C3"},
                                                           {makedev(7, 0), "7777-AAAA"},
                                                           {makedev(8, 49), "01D9C0FFEE"}})
{
    const std::map<std::string, dev_t> nodes = {{"/dev/sdb1", makedev(8, 17)},
                                                {"/dev/sda2", makedev(8, 2)},
                                                {"/dev/loop0", makedev(7, 0)},
                                                {"/dev/sdd1", makedev(8, 49)}};
    return {[nodes](const std::string& path) -> dev_t {
                const auto it = nodes.find(path);
                return it == nodes.end() ? 0 : it->second;
            },
            [uuids](dev_t device, const std::string&) -> std::string {
                const auto it = uuids.find(device);
                return it == uuids.end() ? "" : it->second;
            }};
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
        {"FUSE without a device: unknown, by type and source", makedev(0, 51), "/mnt/fuse/a", true,
         "unknown:fuse.slowfs:/srv/backing a", "/a"},
        {"no UUID: unknown, by type and source", makedev(8, 2), "/home/u", true,
         "unknown:ext4:/dev/sda2", "/home/u"},
        {"a device no mount has", makedev(9, 9), "/media/u/MY STICK", false, "", ""},
        {"a name that only begins like the mount point", makedev(8, 17), "/media/u/MY STICKS",
         false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VolumePlace place;
        ASSERT_EQ(PlaceOf(mounts, row.device, row.path, Devices(), &place), row.found);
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
    const DeviceLookup devices =
        Devices({{makedev(8, 17), "4A1B-22C3"}, {makedev(8, 33), "4A1B-22C3"}, {makedev(8, 49), "0000-0001"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PathsOf(ParseMountInfo(row.table), jazz, devices), row.paths);
    }
    // A FUSE drive mounted again by its program, at another place: the same type and source, as
    // this program wrote it, and as it wrote it before such a drive was unknown.
    for (const char* name : {"unknown:fuse.slowfs:/srv/backing a", "fs:fuse.slowfs:/srv/backing a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PathsOf(ParseMountInfo("70 1 0:60 / /mnt/again rw - fuse.slowfs /srv/backing\\040a rw\n"
                                         "71 1 0:61 / /mnt/other rw - fuse.slowfs /srv/backing\\040b rw\n"),
                          VolumePlace{name, ""}, Devices()),
                  std::vector<std::string>{"/mnt/again"});
    }
}

// What names a mount's volume: the UUID of the file system on its block device, whichever way
// the device is found; a network share's server and export; nothing for a FUSE program without a
// device or a device without a UUID. Never the slot alone.
TEST(Volume, AVolumeIsNamedByWhatItsMediumCarries)
{
    struct Row {
        const char* what;
        std::string line;     // a mountinfo line
        std::string name;
    };
    const std::vector<Row> rows = {
        {"a kernel's FAT on a device", "40 22 8:17 / /m rw - vfat /dev/sdb1 rw", "uuid:4A1B-22C3"},
        {"fuseblk: the device's number is the stick's", "41 22 7:0 / /m rw - fuseblk /dev/loop0 rw",
         "uuid:7777-AAAA"},
        {"fuseblk with an anonymous number: the source is the device",
         "41 22 0:77 / /m rw - fuseblk /dev/loop0 rw", "uuid:7777-AAAA"},
        {"a FUSE program given a device, run by a user", "42 22 0:78 / /m rw - fuse /dev/sdd1 rw",
         "uuid:01D9C0FFEE"},
        {"a device whose file system has no UUID", "43 22 8:2 / /m rw - vfat /dev/sda2 rw",
         "unknown:vfat:/dev/sda2"},
        {"fuseblk on a device without a UUID", "44 22 0:79 / /m rw - fuseblk /dev/sda2 rw",
         "unknown:fuseblk:/dev/sda2"},
        {"a FUSE program without a device", "45 22 0:80 / /m rw - fuse.sshfs u@h:/music rw",
         "unknown:fuse.sshfs:u@h:/music"},
        {"a FUSE program's default name", "46 22 0:81 / /m rw - fuse slowfs rw", "unknown:fuse:slowfs"},
        {"a source that is no device's path", "47 22 0:82 / /m rw - fuse /dev/nothing rw",
         "unknown:fuse:/dev/nothing"},
        {"a network share", "48 22 0:83 / /m rw - nfs4 srv:/export rw", "fs:nfs4:srv:/export"},
        {"a share named like a relative path is not looked up", "49 22 0:84 / /m rw - cifs dev rw",
         "fs:cifs:dev"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<MountEntry> mounts = ParseMountInfo(row.line);
        ASSERT_EQ(mounts.size(), 1u);
        EXPECT_EQ(VolumeName(mounts[0], Devices()), row.name);
        EXPECT_TRUE(IsVolume(mounts[0], row.name, Devices()));
    }
}

// A recorded name tells its drive when it is a UUID or a network share's; journals written before
// unknown drives were named so recorded them as "fs:TYPE:SOURCE" too, with a FUSE type or a
// device's path as the source: those tell only the slot.
TEST(Volume, ARecordedNameTellsItsDriveOnlyByWhatTheDriveCarries)
{
    struct Row {
        std::string name;
        bool known;
    };
    for (const Row& row : std::vector<Row>{{"uuid:4A1B-22C3", true},
                                           {"fs:nfs4:srv:/export", true},
                                           {"fs:cifs://srv/music", true},
                                           {"unknown:fuse.sshfs:u@h:/music", false},
                                           {"unknown:vfat:/dev/sdb1", false},
                                           {"fs:fuseblk:/dev/loop0", false},
                                           {"fs:fuse:pelrin-stick", false},
                                           {"fs:fuse.slowfs:/srv/backing a", false},
                                           {"fs:vfat:/dev/sdb1", false},
                                           {"fs:", false},
                                           {"something else", false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VolumeIsKnown(row.name), row.known);
    }
}

// Two sticks of one file system type in one slot (/dev/loop0) after another: a journal of stick A
// finds A and never B; a journal that named the slot ("fs:fuseblk:/dev/loop0", as written before)
// finds whatever is in it, and is not known (the undo asks).
TEST(Volume, TwoSticksInOneSlotAreTwoVolumes)
{
    const std::string table = "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                              "41 22 7:0 / /media/u/STICK rw - fuseblk /dev/loop0 rw\n";
    const DeviceLookup stickA = Devices({{makedev(7, 0), "AAAA-0001"}});
    const DeviceLookup stickB = Devices({{makedev(7, 0), "BBBB-0002"}});
    VolumePlace place;
    ASSERT_TRUE(PlaceOf(ParseMountInfo(table), makedev(7, 0), "/media/u/STICK/Jazz", stickA, &place));
    EXPECT_EQ(place.volume, "uuid:AAAA-0001");
    EXPECT_EQ(PathsOf(ParseMountInfo(table), place, stickA),
              std::vector<std::string>{"/media/u/STICK/Jazz"});
    EXPECT_EQ(PathsOf(ParseMountInfo(table), place, stickB), std::vector<std::string>{});
    EXPECT_FALSE(IsPlace(ParseMountInfo(table), makedev(7, 0), "/media/u/STICK/Jazz", place, stickB));
    EXPECT_TRUE(IsPlace(ParseMountInfo(table), makedev(7, 0), "/media/u/STICK/Jazz", place, stickA));

    const VolumePlace slot{"fs:fuseblk:/dev/loop0", "/Jazz"};
    EXPECT_EQ(PathsOf(ParseMountInfo(table), slot, stickB),
              std::vector<std::string>{"/media/u/STICK/Jazz"});
    EXPECT_FALSE(VolumeIsKnown(slot.volume));
}

// Each device is asked once however many mounts it has.
TEST(Volume, ARememberingLookupAsksOncePerDevice)
{
    int asked = 0;
    DeviceLookup devices = Devices();
    const auto uuid = devices.uuid;
    devices.uuid = [&asked, uuid](dev_t device, const std::string& node) {
        ++asked;
        return uuid(device, node);
    };
    const DeviceLookup remembering = Remembering(devices);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(remembering.uuid(makedev(8, 17), "/dev/sdb1"), "4A1B-22C3");
        EXPECT_EQ(remembering.uuid(makedev(8, 2), "/dev/sda2"), "");
    }
    EXPECT_EQ(asked, 2);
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
