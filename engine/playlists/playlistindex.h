#pragma once

// The playlists of a job and what its renames do to them. The playlists are read once, before the
// walk; each entry that names a file under the job's top folder is indexed by two 64-bit hashes of
// that file's path (one sorted array, 24 bytes an entry), so that memory grows with the entries
// and not with the files of the tree, and a rename is looked up without building a string. Each
// rename the job makes is looked up (Renamed, called from any folder worker); an entry that names
// the renamed file takes its new name, and keeps following it when the job renames it again. Two
// different paths with the same 128 bits of hash would be taken for one: about one chance in
// 10^38 for a pair of paths.

#include "engine/playlists/entrylocation.h"
#include "engine/playlists/playlistformat.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelrin {

struct Playlist {
    std::string path;          // as the job shows it: folder, '/', name
    std::string folder;
    PlaylistFormat format = PlaylistFormat::kM3u8;
    bool latin1 = false;
    std::string content;       // the bytes read
    struct stat read {};       // the file when it was read (lstat: a link is a link)
    std::vector<EntrySpan> entries;
};

// One entry's new name.
struct EntryEdit {
    std::uint32_t entry = 0;
    bool backslashes = false;  // '\' separates folders in it
    std::string newName;       // bytes as on disk
};

// The two hashes of a path as the index compares it (letter case folded when asked).
struct PathHash {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const PathHash&) const = default;
    auto operator<=>(const PathHash&) const = default;
};
PathHash HashPath(std::string_view path, bool foldCase);
// The same, path given as folder, '/' and name, without joining them.
PathHash HashPathIn(std::string_view folder, std::string_view name, bool foldCase);

class PlaylistIndex {
public:
    // top: the job's top folder, absolute; foldCase: the file system ignores letter case.
    PlaylistIndex(std::string top, bool foldCase);

    // Takes a playlist read from the disk; its entries that name files under top are indexed.
    // Every Add comes before Seal, and Seal before the first Renamed.
    void Add(Playlist playlist);
    void Seal();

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
    struct Slot {
        PathHash hash;
        std::uint32_t entry = 0;   // the entry's number among all entries of all playlists
        bool backslashes = false;
    };
    void Index(std::uint32_t playlist, std::uint32_t entry, bool backslashes);
    bool IndexPlainName(std::uint32_t playlist, std::uint32_t entry, std::string_view text);
    void Follow(std::uint32_t entry, bool backslashes, std::string_view newPath, const PathHash& to);

    std::string m_top;
    bool m_foldCase;
    std::vector<Playlist> m_playlists;
    std::vector<std::uint32_t> m_firstEntry;   // per playlist: the number of its first entry
    std::uint32_t m_entries = 0;
    std::vector<Slot> m_slots;                 // sorted by hash once sealed
    mutable std::mutex m_mutex;                // guards the three below
    // Per entry number: 0, or 1 + where its new name begins in m_names (a byte for the reading
    // of '\', the name, a NUL).
    std::vector<std::uint32_t> m_newName;
    std::string m_names;
    // The entries that followed a rename, by the hash of their file's new path: a file the job
    // renames again (met again by the listing) takes them along.
    std::unordered_multimap<std::uint64_t, std::pair<std::uint64_t, std::uint32_t>> m_moved;
};

} // namespace pelrin
