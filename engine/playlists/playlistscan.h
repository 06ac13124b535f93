#pragma once

// The walk before a job that keeps playlists up to date: it reads every playlist and cue sheet
// under the job's top folder (and in the playlist folders named besides, such as a music
// player's), and notes the files named like tracks. Folders are opened relative to their parent,
// never through a symbolic link (as the job's walk). A playlist that is a symbolic link is read
// through it, so that the job can say it was left alone when it named a renamed file.

#include "engine/playlists/followers.h"
#include "engine/playlists/playlistindex.h"

#include <string>
#include <vector>

namespace pelrin {

// A playlist the job can't update whatever it renames, and why.
struct LeftPlaylist {
    std::string path;
    std::string reason;
};

class PlaylistScan {
public:
    PlaylistScan(PlaylistIndex& index, Followers* followers, std::vector<LeftPlaylist>* left)
        : m_index(index), m_followers(followers), m_left(left) {}

    // Reads the playlists under folder (absolute); with notesFollowers, also notes the files named
    // like tracks there. A folder that can't be opened is passed over: the job's walk says so.
    void Walk(const std::string& folder, bool notesFollowers);

private:
    void WalkLevel(int parentFd, const char* name, const std::string& path, bool top,
                   bool notesFollowers);
    void ReadPlaylist(int dirfd, const char* name, const std::string& folder);

    PlaylistIndex& m_index;
    Followers* m_followers;
    std::vector<LeftPlaylist>* m_left;
};

// Reads the playlist name inside dirfd into *playlist (path, folder, format, content, entries).
// False without a reason for anything that is no file; false with *reason for a file that is no
// playlist text or too big.
bool ReadPlaylistFile(int dirfd, const char* name, const std::string& folder, Playlist* playlist,
                      std::string* reason);

// True when the file system of the folder open as fd compares names without letter case (FAT,
// exFAT, NTFS).
bool FileSystemIgnoresCase(int fd);

} // namespace pelrin
