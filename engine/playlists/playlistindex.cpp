#include "engine/playlists/playlistindex.h"

#include <algorithm>
#include <functional>

namespace pelrin {

PlaylistIndex::PlaylistIndex(std::string top, bool foldCase)
    : m_top(std::move(top)), m_foldCase(foldCase)
{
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
    const Playlist& added = m_playlists.back();
    for (std::uint32_t i = 0; i < added.entries.size(); ++i) {
        Index(number, i, false);
        const EntrySpan span = added.entries[i];
        const std::string_view text(added.content.data() + span.begin, span.end - span.begin);
        if (text.find('\\') != std::string_view::npos)
            Index(number, i, true);
    }
}

void PlaylistIndex::Index(std::uint32_t playlist, std::uint32_t entry, bool backslashes)
{
    const Playlist& list = m_playlists[playlist];
    const EntrySpan span = list.entries[entry];
    const std::optional<EntryLocation> location = ResolveEntry(
        std::string_view(list.content).substr(span.begin, span.end - span.begin), ContextOf(list),
        backslashes);
    // Only a file under the top folder can be renamed by the job.
    if (!location || !location->path.starts_with(m_top))
        return;
    const std::string key = PathKey(location->path, m_foldCase);
    m_byHash.emplace(std::hash<std::string_view>{}(key), Ref{playlist, entry, backslashes});
}

bool PlaylistIndex::Names(const Ref& ref, std::string_view key) const
{
    const Playlist& list = m_playlists[ref.playlist];
    const EntrySpan span = list.entries[ref.entry];
    const std::optional<EntryLocation> location = ResolveEntry(
        std::string_view(list.content).substr(span.begin, span.end - span.begin), ContextOf(list),
        ref.backslashes);
    return location && PathKey(location->path, m_foldCase) == key;
}

void PlaylistIndex::Renamed(std::string_view oldPath, std::string_view newPath)
{
    const std::string key = PathKey(oldPath, m_foldCase);
    const std::string newKey = PathKey(newPath, m_foldCase);
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Ref> following;
    // An entry that followed the file through an earlier rename of this job.
    if (const auto moved = m_moved.find(key); moved != m_moved.end()) {
        following = std::move(moved->second);
        m_moved.erase(moved);
    }
    const auto [first, last] = m_byHash.equal_range(std::hash<std::string_view>{}(key));
    for (auto it = first; it != last; ++it) {
        if (!m_newNames.contains(Key(it->second)) && Names(it->second, key))
            following.push_back(it->second);
    }
    for (const Ref& ref : following)
        m_newNames[Key(ref)].assign(newPath);
    if (!following.empty()) {
        std::vector<Ref>& at = m_moved[newKey];
        at.insert(at.end(), following.begin(), following.end());
    }
}

std::vector<EntryEdit> PlaylistIndex::EditsOf(std::size_t playlist) const
{
    std::vector<EntryEdit> edits;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto number = static_cast<std::uint32_t>(playlist);
    for (std::uint32_t i = 0; i < m_playlists[playlist].entries.size(); ++i) {
        for (bool backslashes : {false, true}) {
            const auto found = m_newNames.find(Key(Ref{number, i, backslashes}));
            if (found == m_newNames.end())
                continue;
            const std::string& path = found->second;
            edits.push_back({i, backslashes, path.substr(path.rfind('/') + 1)});
            break;
        }
    }
    return edits;
}

std::ptrdiff_t PlaylistIndex::Find(std::string_view path) const
{
    for (std::size_t i = 0; i < m_playlists.size(); ++i) {
        if (m_playlists[i].path == path)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

} // namespace pelrin
