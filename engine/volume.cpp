// Volumes by name rather than by device number: the file system types whose inode numbers do not
// survive a remount, the mount table, and a folder's place on its volume.

#include "engine/volume.h"

#include "platform/os/fstraits.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pelrin {

namespace {

// A mountinfo field with its octal escapes (\040, \011, \012, \134) undone.
std::string Unoctal(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits, the first 0 to 3, is decoded, so the
        // value stays within one byte. For example, "\040" gives 4*8 = 32, a space. Any other
        // backslash is copied as is.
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
        // Runs of spaces give no empty words. Only ' ' separates words, because mountinfo escapes
        // tabs and newlines inside fields.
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
        // For example, "8:1" gives makedev(8, 1). A side that is not a number makes stoul throw,
        // and the text is refused.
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
    // Fields 0 to 5 are fixed. Optional fields follow until a lone "-". If there is no dash, dash
    // ends at w.size() and the check below refuses the line.
    std::size_t dash = 6;
    while (dash < w.size() && w[dash] != "-")
        ++dash;
    // The type and source must follow the dash.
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
    // The boundary test keeps "/mnt/ab" from counting as below "/mnt/a".
    return folder.starts_with(above) && (folder.size() == above.size() || folder[above.size()] == '/');
}

// path joined to the folder base ("" or "/x"): "/" + "" is "/".
std::string Join(std::string_view base, std::string_view rest)
{
    // For example, base "/" with rest "/x" gives "/x", base "/mnt" with rest "" gives "/mnt", and
    // "" with "" gives "/".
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
        // If the last line has no newline, npos is clamped to the text's end, so that line is
        // still parsed. Lines that do not parse are skipped.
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
    // A table that cannot be opened gives empty text, and so no mounts.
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
        // The deepest mount point wins. For example, a device at "/" and at "/mnt/x" holds
        // "/mnt/x/a" through "/mnt/x". On equal length, the ">=" lets the later entry win.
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
    // stat follows each link to its device node, whose st_rdev is compared with device. The first
    // match's name is returned.
    while (const dirent* e = ::readdir(d.get())) {
        // Skips "." and ".." along with any hidden entry.
        if (e->d_name[0] == '.')
            continue;
        struct stat st {};
        if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == device)
            return e->d_name;
    }
    return {};
}

std::string VolumeName(const MountEntry& mount, const UuidOfDevice& uuidOf)
{
    // uuidOf may be empty. Without a UUID, the volume is named by type and source, such as
    // "fs:ext4:/dev/sdb1".
    const std::string uuid = uuidOf ? uuidOf(mount.device) : std::string();
    if (!uuid.empty())
        return "uuid:" + uuid;
    return "fs:" + mount.fsType + ":" + mount.source;
}

bool PlaceOf(const std::vector<MountEntry>& mounts, dev_t device, const std::string& path,
             const UuidOfDevice& uuidOf, VolumePlace* place)
{
    const MountEntry* mount = MountHolding(mounts, device, path);
    if (!mount)
        return false;
    place->volume = VolumeName(*mount, uuidOf);
    // A mount at "/" keeps the whole path. Otherwise, cutting off the mount point leaves the rest
    // with its leading slash.
    const std::string_view rest =
        mount->mountPoint == "/" ? std::string_view(path) : std::string_view(path).substr(mount->mountPoint.size());
    // Adds the mount's root for bind mounts. For example, root "/music" mounted at "/srv" turns
    // "/srv/a" into "/music/a".
    place->under = Join(mount->root, rest);
    // The volume's own root is stored as "".
    if (place->under == "/")
        place->under.clear();
    return true;
}

std::vector<std::string> PathsOf(const std::vector<MountEntry>& mounts, const VolumePlace& place,
                                 const UuidOfDevice& uuidOf)
{
    std::vector<std::string> paths;
    // PathsOf works in reverse: each mount of the same volume whose root contains the folder adds
    // one path. So a volume mounted twice gives two paths.
    const std::string under = place.under.empty() ? std::string("/") : place.under;
    for (const MountEntry& mount : mounts) {
        if (!AtOrBelow(under, mount.root) || VolumeName(mount, uuidOf) != place.volume)
            continue;
        const std::string_view rest =
            mount.root == "/" ? std::string_view(under) : std::string_view(under).substr(mount.root.size());
        // For example, root "/music" at "/srv" with under "/music/a" gives rest "/a" and the path
        // "/srv/a". When under equals the root, the mount point itself is returned.
        paths.push_back(Join(mount.mountPoint, rest == "/" ? std::string_view() : rest));
    }
    return paths;
}

} // namespace pelrin
