/*
 * Walks a folder tree through directory descriptors, reading each file whose name has a playlist
 * format into the index and noting follower candidates on the way. Walk starts WalkLevel at the
 * top folder. Each level opens its subfolders relative to its own descriptor and hands
 * playlist-named entries to ReadPlaylist. ReadPlaylist uses ReadPlaylistFile and sorts the outcome
 * into the index, the left list or nothing. FileSystemIgnoresCase stands apart: it asks the kernel
 * which file system holds a descriptor.
 */
#include "engine/playlists/playlistscan.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

bool FileSystemIgnoresCase(int fd)
{
    struct statfs fs {};
    // When the file system can't be asked, names are taken as case-sensitive.
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:       // FAT (vfat, msdos)
    case 0x2011BAB0UL:   // exFAT
    case 0x5346544eUL:   // NTFS
        return true;
    default:
        return false;
    }
}

bool ReadPlaylistFile(int dirfd, const char* name, const std::string& folder, Playlist* playlist,
                      std::string* reason)
{
    struct stat link {};
    // The link's own state is taken before the open follows it, so playlist->read describes the
    // name in the folder, not its target. A name that vanished fails here with no reason.
    if (::fstatat(dirfd, name, &link, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Never blocks on a FIFO that has a playlist's name.
    FdHandle fd(::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The path is set before any check that gives a reason, so a left playlist is reported with
    // it. Under "/" the name gets one slash: "/a.m3u", not "//a.m3u".
    playlist->path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
    playlist->folder = folder;
    // Dereferenced without a check: the walk passes only names for which PlaylistFormatOf found a
    // format.
    playlist->format = *PlaylistFormatOf(name);
    playlist->read = link;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPlaylistSize) {
        *reason = "it is larger than 16 MiB";
        return false;
    }
    if (const int error = ReadAll(fd.get(), &playlist->content); error != 0) {
        *reason = std::string("it cannot be read: ") + std::strerror(error);
        return false;
    }
    if (const TextProblem problem = CheckPlaylistText(playlist->content); problem != TextProblem::kNone) {
        *reason = TextProblemReason(problem);
        return false;
    }
    playlist->latin1 = playlist->format == PlaylistFormat::kM3u && !IsUtf8(playlist->content);
    playlist->entries = FindEntries(playlist->format, playlist->content);
    return true;
}

void PlaylistScan::Walk(const std::string& folder, bool notesFollowers)
{
    WalkLevel(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), folder.empty() ? "/" : folder, true,
              notesFollowers);
}

void PlaylistScan::ReadPlaylist(int dirfd, const char* name, const std::string& folder)
{
    Playlist playlist;
    std::string reason;
    if (ReadPlaylistFile(dirfd, name, folder, &playlist, &reason)) {
        // A playlist that reads well but names no entries is neither indexed nor reported.
        if (!playlist.entries.empty())
            m_index.Add(std::move(playlist));
        return;
    }
    // An empty reason means the name was no regular file, such as a folder, device or FIFO, which
    // gets no line.
    if (!reason.empty())
        m_left->push_back({playlist.path, reason});
}

void PlaylistScan::WalkLevel(int parentFd, const char* name, const std::string& path, bool top,
                             bool notesFollowers)
{
    // Only the top folder may be reached through a symbolic link. Below it, O_NOFOLLOW makes
    // openat fail on a link, and that subtree is passed over.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW);
    FdHandle fd(::openat(parentFd, name, flags));
    if (!fd)
        return;
    const int dirfd = fd.get();
    DirHandle dir(::fdopendir(dirfd));
    if (!dir)
        return;
    // Closing is left to dir from here on; had fdopendir failed, fd would still have closed the
    // descriptor.
    fd.release();   // the listing owns it now
    // The top "/" yields an empty prefix, so its child "music" becomes "/music", not "//music".
    const std::string prefix = path == "/" ? std::string() : path;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirfd, entryName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Anything neither a folder nor a link, such as a FIFO, is taken as a file here;
            // ReadPlaylistFile later refuses it as no regular file.
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            WalkLevel(dirfd, entryName, prefix + "/" + entryName, false, notesFollowers);
            continue;
        }
        if (type != DT_REG && type != DT_LNK)
            continue;
        if (notesFollowers && m_followers && IsFollowerName(entryName))
            m_followers->AddCandidate(path, entryName);
        if (PlaylistFormatOf(entryName))
            ReadPlaylist(dirfd, entryName, path);
    }
}

} // namespace pelrin
