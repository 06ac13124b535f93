// Volumes by name rather than by device number: the file system types whose inode numbers do not
// survive a remount, the mount table, and a folder's place on its volume.

#include "engine/journal/volume.h"

#include "platform/os/fstraits.h"
#include "platform/os/handles.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace pelrin {

namespace {

// A mountinfo field with its octal escapes (\040, \011, \012, \134) undone.
std::string Unoctal(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// "MAJOR:MINOR" as a device number.
bool ParseDevice(std::string_view text, dev_t* device)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    unsigned major = 0, minor = 0;
    try {
        major = static_cast<unsigned>(std::stoul(std::string(text.substr(0, colon))));
        minor = static_cast<unsigned>(std::stoul(std::string(text.substr(colon + 1))));
    } catch (...) {
        return false;
    }
    *device = makedev(major, minor);
    return true;
}

bool ParseMountLine(std::string_view line, MountEntry* entry)
{
    // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS
    const std::vector<std::string_view> w = Words(line);
    std::size_t dash = 6;
    while (dash < w.size() && w[dash] != "-")
        ++dash;
    if (w.size() < 6 || dash + 2 >= w.size() || !ParseDevice(w[2], &entry->device))
        return false;
    entry->root = Unoctal(w[3]);
    entry->mountPoint = Unoctal(w[4]);
    entry->fsType = Unoctal(w[dash + 1]);
    entry->source = Unoctal(w[dash + 2]);
    return true;
}

// True when folder is at or below above (both absolute, normal).
bool AtOrBelow(std::string_view folder, std::string_view above)
{
    if (above == "/")
        return true;
    return folder.starts_with(above) && (folder.size() == above.size() || folder[above.size()] == '/');
}

// path joined to the folder base ("" or "/x"): "/" + "" is "/".
std::string Join(std::string_view base, std::string_view rest)
{
    std::string out(base == "/" ? std::string_view() : base);
    out.append(rest);
    return out.empty() ? std::string("/") : out;
}

} // namespace

bool InodesChangeAtMount(long fsType)
{
    return TraitsOf(static_cast<unsigned long>(fsType)).inodesChangeAtMount;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        MountEntry entry;
        if (ParseMountLine(text.substr(at, end - at), &entry))
            mounts.push_back(std::move(entry));
        at = end + 1;
    }
    return mounts;
}

std::vector<MountEntry> ReadMountInfo()
{
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, dev_t device,
                               const std::string& path)
{
    // The last one mounted wins: it hides those mounted before it at the same place.
    const MountEntry* found = nullptr;
    for (const MountEntry& mount : mounts) {
        if (mount.device != device || !AtOrBelow(path, mount.mountPoint))
            continue;
        if (!found || mount.mountPoint.size() >= found->mountPoint.size())
            found = &mount;
    }
    return found;
}

std::string UuidFromDiskLinks(dev_t device)
{
    // Only block devices have UUID links; a FUSE or network mount's device has major 0.
    if (major(device) == 0)
        return {};
    const std::string dir = "/dev/disk/by-uuid";
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return {};
    while (const dirent* e = ::readdir(d.get())) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st {};
        if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device)
            return e->d_name;
    }
    return {};
}

namespace {

using BlkidProbe = std::unique_ptr<blkid_struct_probe, decltype(&::blkid_free_probe)>;

// The node of a block device number as the system names it ("/dev/sdb1"); empty when unknown.
std::string NodeOfDevice(dev_t device)
{
    const std::unique_ptr<char, decltype(&std::free)> name(::blkid_devno_to_devname(device), &std::free);
    return name ? std::string(name.get()) : std::string();
}

// The device number of the block device at path; 0 when it is none (or path is not absolute:
// a mount's source may be any word, and is never looked up in the working directory).
dev_t BlockDeviceAt(const std::string& path)
{
    struct stat st {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return 0;
    return st.st_rdev;
}

std::string SystemUuid(dev_t device, const std::string& node)
{
    // Read from the device itself first: it says what is in the slot now. Without the right to
    // read it (a user, not in the group "disk") udev's links say it.
    std::string uuid = UuidFromDevice(device, node.empty() ? NodeOfDevice(device) : node);
    return uuid.empty() ? UuidFromDiskLinks(device) : uuid;
}

bool IsFuseType(std::string_view type)
{
    return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.");
}

// "TYPE:SOURCE": where a volume without a UUID is looked for.
std::string Locator(const MountEntry& mount)
{
    return mount.fsType + ":" + mount.source;
}

constexpr std::string_view kUuidName = "uuid:";
constexpr std::string_view kFsName = "fs:";
constexpr std::string_view kUnknownName = "unknown:";

} // namespace

std::string UuidFromDevice(dev_t device, const std::string& node)
{
    if (node.empty())
        return {};
    BlkidProbe probe(::blkid_new_probe_from_filename(node.c_str()), &::blkid_free_probe);
    // The node must still be that device: a name in /dev may have been given to another since.
    if (!probe || ::blkid_probe_get_devno(probe.get()) != device)
        return {};
    ::blkid_probe_enable_superblocks(probe.get(), 1);
    ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    if (::blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* value = nullptr;
    std::size_t size = 0;
    if (::blkid_probe_lookup_value(probe.get(), "UUID", &value, &size) != 0 || !value)
        return {};
    return std::string(value);
}

const DeviceLookup& SystemDevices()
{
    static const DeviceLookup devices{BlockDeviceAt, SystemUuid};
    return devices;
}

DeviceLookup Remembering(const DeviceLookup& devices)
{
    auto known = std::make_shared<std::map<dev_t, std::string>>();
    return {devices.blockDevice, [known, uuid = devices.uuid](dev_t device, const std::string& node) {
                const auto it = known->find(device);
                if (it != known->end())
                    return it->second;
                return known->emplace(device, uuid(device, node)).first->second;
            }};
}

dev_t BlockDeviceOf(const MountEntry& mount, const DeviceLookup& devices, std::string* node)
{
    node->clear();
    const dev_t source = devices.blockDevice(mount.source);
    // A file system on a block device has that device's number (fuseblk's included, on recent
    // kernels); anonymous numbers (major 0) are those of FUSE, network and virtual file systems,
    // and of a FUSE program reading a device it was given (ntfs-3g or exfat-fuse as a user).
    if (major(mount.device) != 0) {
        if (source == mount.device)
            *node = mount.source;
        return mount.device;
    }
    if (source != 0)
        *node = mount.source;
    return source;
}

std::string VolumeName(const MountEntry& mount, const DeviceLookup& devices)
{
    std::string node;
    if (const dev_t device = BlockDeviceOf(mount, devices, &node); device != 0) {
        // The device's name only says which slot the stick is in: the file system's UUID tells
        // the stick.
        const std::string uuid = devices.uuid(device, node);
        return uuid.empty() ? std::string(kUnknownName) + Locator(mount) : std::string(kUuidName) + uuid;
    }
    // A FUSE program without a device: its source is whatever name the program gave.
    if (IsFuseType(mount.fsType))
        return std::string(kUnknownName) + Locator(mount);
    return std::string(kFsName) + Locator(mount);
}

bool VolumeIsKnown(std::string_view name)
{
    if (name.starts_with(kUuidName))
        return true;
    if (!name.starts_with(kFsName))
        return false;
    const std::string_view locator = name.substr(kFsName.size());
    const std::size_t colon = locator.find(':');
    if (colon == std::string_view::npos)
        return false;
    return !IsFuseType(locator.substr(0, colon)) && !locator.substr(colon + 1).starts_with("/dev/");
}

bool IsVolume(const MountEntry& mount, std::string_view name, const DeviceLookup& devices)
{
    if (name.starts_with(kUuidName))
        return VolumeName(mount, devices) == name;
    for (const std::string_view prefix : {kFsName, kUnknownName}) {
        if (name.starts_with(prefix))
            return name.substr(prefix.size()) == Locator(mount);
    }
    return false;
}

namespace {

// path's place under the root of its volume, mount being the mount that holds it.
std::string UnderRoot(const MountEntry& mount, const std::string& path)
{
    const std::string_view rest =
        mount.mountPoint == "/" ? std::string_view(path) : std::string_view(path).substr(mount.mountPoint.size());
    std::string under = Join(mount.root, rest);
    if (under == "/")
        under.clear();
    return under;
}

} // namespace

bool PlaceOf(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const DeviceLookup& devices, VolumePlace* place)
{
    const MountEntry* mount = MountHolding(mounts, device, path);
    if (!mount)
        return false;
    place->volume = VolumeName(*mount, devices);
    place->under = UnderRoot(*mount, path);
    return true;
}

bool IsPlace(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const VolumePlace& place, const DeviceLookup& devices)
{
    const MountEntry* mount = MountHolding(mounts, device, path);
    return mount && UnderRoot(*mount, path) == place.under && IsVolume(*mount, place.volume, devices);
}

std::vector<std::string> PathsOf(const std::vector<MountEntry>& mounts, const VolumePlace& place,
                                 const DeviceLookup& devices)
{
    std::vector<std::string> paths;
    const std::string under = place.under.empty() ? std::string("/") : place.under;
    for (const MountEntry& mount : mounts) {
        if (!AtOrBelow(under, mount.root) || !IsVolume(mount, place.volume, devices))
            continue;
        const std::string_view rest =
            mount.root == "/" ? std::string_view(under) : std::string_view(under).substr(mount.root.size());
        paths.push_back(Join(mount.mountPoint, rest == "/" ? std::string_view() : rest));
    }
    return paths;
}

} // namespace pelrin
