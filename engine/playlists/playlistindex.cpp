/*
 * Indexes a job's playlist entries by path hash and records what the job's renames do to them. Add
 * keeps each playlist and numbers its entries across all playlists through m_firstEntry. Each
 * entry is hashed straight from folder and name, or from the path ResolveEntry gives, and an entry
 * holding '\' is indexed again read with '\' as separator. Seal sorts the slots and sizes
 * m_newName. Renamed, under m_mutex, finds the old path's entries in the slots and in m_moved,
 * stores the new name and files the entry under the new path's hash. EditsOf reads the results per
 * playlist.
 */
#include "engine/playlists/playlistindex.h"

#include <algorithm>

namespace pelrin {

namespace {

// FNV-1a, and a second multiplicative hash with another constant, in one pass over the bytes.
void AddToHash(PathHash* hash, std::string_view bytes, bool foldCase)
{
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Only ASCII A to Z are folded; other bytes are compared as they are.
        if (foldCase && c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        hash->first = (hash->first ^ c) * 1099511628211ULL;
        // Adding c + 1 makes even a zero byte change the second hash.
        hash->second = (hash->second + c + 1) * 0x9E3779B97F4A7C15ULL;
        hash->second ^= hash->second >> 29;
    }
}

constexpr PathHash kEmptyHash{14695981039346656037ULL, 0x243F6A8885A308D3ULL};

} // namespace

PathHash HashPath(std::string_view path, bool foldCase)
{
    PathHash hash = kEmptyHash;
    AddToHash(&hash, path, foldCase);
    return hash;
}

PathHash HashPathIn(std::string_view folder, std::string_view name, bool foldCase)
{
    PathHash hash = kEmptyHash;
    // The bytes hashed are those of folder + "/" + name, so HashPathIn("/music", "a.mp3") equals
    // HashPath("/music/a.mp3", ...). A folder of "/" adds nothing, giving "/x" and not "//x".
    AddToHash(&hash, folder == "/" ? std::string_view() : folder, foldCase);
    AddToHash(&hash, "/", foldCase);
    AddToHash(&hash, name, foldCase);
    return hash;
}

PlaylistIndex::PlaylistIndex(std::string top, bool foldCase)
    : m_top(std::move(top)), m_foldCase(foldCase)
{
    // The trailing '/' keeps top "/music" from matching "/musicbox/x" in the starts_with tests.
    if (m_top != "/")
        m_top += '/';
}

EntryContext PlaylistIndex::ContextOf(const Playlist& playlist) const
{
    return EntryContext{.folder = playlist.folder, .format = playlist.format, .latin1 = playlist.latin1};
}

void PlaylistIndex::Add(Playlist playlist)
{
    const auto number = static_cast<std::uint32_t>(m_playlists.size());
    m_playlists.push_back(std::move(playlist));
    // With playlists of 3 and 5 entries, the first entries are 0 and 3, and m_entries becomes 8.
    m_firstEntry.push_back(m_entries);
    const Playlist& added = m_playlists.back();
    m_entries += static_cast<std::uint32_t>(added.entries.size());
    for (std::uint32_t i = 0; i < added.entries.size(); ++i) {
        Index(number, i, false);
        const EntrySpan span = added.entries[i];
        const std::string_view text(added.content.data() + span.begin, span.end - span.begin);
        // A '\' could separate folders or be part of a name, so such an entry gets a second slot
        // under the backslash reading.
        if (text.find('\\') != std::string_view::npos)
            Index(number, i, true);
    }
}

// An entry that is only a file's name (no folder, no URL, no escape, bytes as on the disk), as
// an album's playlist writes them: hashed in place, without resolving it. False for any other.
bool PlaylistIndex::IndexPlainName(std::uint32_t playlist, std::uint32_t entry, std::string_view text)
{
    const Playlist& list = m_playlists[playlist];
    // Latin-1 lists, XSPF, "." and "..", and any '/', '\', ':', '%' or NUL all need ResolveEntry.
    // The five-byte view lets the NUL be searched for.
    if (list.latin1 || list.format == PlaylistFormat::kXspf || text == "." || text == ".." ||
        text.find_first_of(std::string_view("/\\:%\0", 5)) != std::string_view::npos)
        return false;
    const std::string_view folder = list.folder;
    // A folder counts as under top when folder + "/" begins with m_top. Returning true without
    // adding a slot drops the entry instead of resolving it.
    if (!(folder == "/" ? m_top == "/" : (folder.size() + 1 >= m_top.size() &&
                                         (std::string(folder) + "/").starts_with(m_top))))
        return true;   // not under the top folder: the job renames nothing it names
    m_slots.push_back({HashPathIn(folder, text, m_foldCase), m_firstEntry[playlist] + entry, false});
    return true;
}

void PlaylistIndex::Index(std::uint32_t playlist, std::uint32_t entry, bool backslashes)
{
    const Playlist& list = m_playlists[playlist];
    const EntrySpan span = list.entries[entry];
    // The plain-name shortcut is tried only for the reading without backslashes.
    if (!backslashes &&
        IndexPlainName(playlist, entry,
                       std::string_view(list.content).substr(span.begin, span.end - span.begin)))
        return;
    const std::optional<EntryLocation> location = ResolveEntry(
        std::string_view(list.content).substr(span.begin, span.end - span.begin), ContextOf(list),
        backslashes);
    // Only a file under the top folder can be renamed by the job.
    if (!location || !location->path.starts_with(m_top))
        return;
    m_slots.push_back({HashPath(location->path, m_foldCase), m_firstEntry[playlist] + entry, backslashes});
}

void PlaylistIndex::Seal()
{
    // Slots are ordered by hash alone, so every slot with an equal hash stays adjacent for
    // equal_range in Renamed.
    std::sort(m_slots.begin(), m_slots.end(),
              [](const Slot& a, const Slot& b) { return a.hash < b.hash; });
    m_slots.shrink_to_fit();
    // A 0 in m_newName means the entry has no new name yet.
    m_newName.assign(m_entries, 0);
}

void PlaylistIndex::Follow(std::uint32_t entry, bool backslashes, std::string_view newPath,
                           const PathHash& to)
{
    // For example, with m_names empty, a rename to "/m/b.mp3" sets m_newName[e] = 1 and m_names to
    // "0b.mp3" plus NUL. Index 0 holds the flag, and the name starts at 1.
    m_newName[entry] = static_cast<std::uint32_t>(m_names.size() + 1);
    m_names.push_back(backslashes ? '1' : '0');
    // Only the last component is stored, since a rename stays in its folder.
    m_names.append(newPath.substr(newPath.rfind('/') + 1)).push_back('\0');
    // The key is the first hash and the value holds the second, so a lookup must match both.
    m_moved.emplace(to.first, std::make_pair(to.second, entry));
}

void PlaylistIndex::Renamed(std::string_view oldPath, std::string_view newPath)
{
    // Both hashes are computed before taking the lock, so other workers are not kept waiting.
    const PathHash from = HashPath(oldPath, m_foldCase);
    const PathHash to = HashPath(newPath, m_foldCase);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Entries that followed the file through an earlier rename of this job.
    std::vector<std::pair<std::uint32_t, bool>> following;
    // Entries that followed an earlier rename match here on both hashes. Each is removed and filed
    // again under the new path, and its earlier name stays unused in m_names.
    for (auto [it, last] = m_moved.equal_range(from.first); it != last;) {
        if (it->second.first != from.second) {
            ++it;
            continue;
        }
        const std::uint32_t entry = it->second.second;
        following.emplace_back(entry, m_names[m_newName[entry] - 1] == '1');
        it = m_moved.erase(it);
    }
    const auto [first, last] = std::equal_range(
        m_slots.begin(), m_slots.end(), Slot{from, 0, false},
        [](const Slot& a, const Slot& b) { return a.hash < b.hash; });
    for (auto it = first; it != last; ++it) {
        // An entry that already has a new name is not taken again through its original path's
        // slot.
        if (m_newName[it->entry] == 0)
            following.emplace_back(it->entry, it->backslashes);
    }
    for (const auto& [entry, backslashes] : following)
        Follow(entry, backslashes, newPath, to);
}

std::vector<EntryEdit> PlaylistIndex::EditsOf(std::size_t playlist) const
{
    std::vector<EntryEdit> edits;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint32_t first = m_firstEntry[playlist];
    for (std::uint32_t i = 0; i < m_playlists[playlist].entries.size(); ++i) {
        // Before Seal, m_newName is empty, so no edits are reported.
        const std::uint32_t at = m_newName.empty() ? 0 : m_newName[first + i];
        if (at == 0)
            continue;
        edits.push_back({i, m_names[at - 1] == '1', std::string(m_names.c_str() + at)});
    }
    return edits;
}

std::ptrdiff_t PlaylistIndex::Find(std::string_view path) const
{
    // This is a linear search on the exact path bytes, and the first match is returned.
    for (std::size_t i = 0; i < m_playlists.size(); ++i) {
        if (m_playlists[i].path == path)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

} // namespace pelrin
