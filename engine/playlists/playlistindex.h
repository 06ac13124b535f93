#pragma once

// The playlists of a job and what its renames do to them. The playlists are read once, before the
// walk; each entry that names a file under the job's top folder is indexed by a hash of that
// file's path, so that memory grows with the entries and not with the files of the tree. Each
// rename the job makes is looked up (Renamed, called from any folder worker); an entry that names
// the renamed file takes its new name, and keeps following it when the job renames it again.

#include "engine/playlists/entrylocation.h"
#include "engine/playlists/playlistformat.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelrin {

struct Playlist {
    std::string path;          // as the job shows it: folder, '/', name
    std::string folder;
    PlaylistFormat format = PlaylistFormat::kM3u8;
    bool latin1 = false;
    std::string content;       // the bytes read
    struct stat read {};       // the file when it was read
    std::vector<EntrySpan> entries;
};

// One entry's new name.
struct EntryEdit {
    std::uint32_t entry = 0;
    bool backslashes = false;  // '\' separates folders in it
    std::string newName;       // bytes as on disk
};

class PlaylistIndex {
public:
    // top: the job's top folder, absolute; foldCase: the file system ignores letter case.
    PlaylistIndex(std::string top, bool foldCase);

    // Takes a playlist read from the disk; its entries that name files under top are indexed.
    void Add(Playlist playlist);

    // The job renamed oldPath to newPath (whole paths, in one folder). Safe from any thread.
    void Renamed(std::string_view oldPath, std::string_view newPath);

    // The playlists, and the edits of each, in the order of its entries. Read after the walk.
    std::size_t Size() const { return m_playlists.size(); }
    const Playlist& At(std::size_t i) const { return m_playlists[i]; }
    Playlist& At(std::size_t i) { return m_playlists[i]; }
    std::vector<EntryEdit> EditsOf(std::size_t playlist) const;
    // The playlist at path (as shown), or -1.
    std::ptrdiff_t Find(std::string_view path) const;

    EntryContext ContextOf(const Playlist& playlist) const;

private:
    struct Ref {
        std::uint32_t playlist = 0;
        std::uint32_t entry = 0;
        bool backslashes = false;
        bool operator==(const Ref&) const = default;
    };
    static std::uint64_t Key(const Ref& ref) { return (std::uint64_t{ref.playlist} << 33) | (std::uint64_t{ref.entry} << 1) | ref.backslashes; }
    void Index(std::uint32_t playlist, std::uint32_t entry, bool backslashes);
    bool Names(const Ref& ref, std::string_view key) const;

    std::string m_top;
    bool m_foldCase;
    std::vector<Playlist> m_playlists;
    std::unordered_multimap<std::size_t, Ref> m_byHash;  // by the hash of the path key named
    mutable std::mutex m_mutex;                            // guards the two below
    std::unordered_map<std::uint64_t, std::string> m_newNames;       // by Key(ref): the whole new path
    std::unordered_map<std::string, std::vector<Ref>> m_moved;       // by the new path's key
};

} // namespace pelrin
