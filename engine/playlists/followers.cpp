/*
 * Collects, across a job's renames, each file whose folder and stem match a candidate, as its
 * folder, old stem and latest stem. AddCandidate stores hashes of folder and stem, and Seal sorts
 * them once. Renamed then keeps its shared records under m_mutex, and Take hands the tracks over.
 * Renamed follower files of a candidate stem are noted in m_renamedItself.
 */
#include "engine/playlists/followers.h"

#include "util/asciicase.h"

#include <algorithm>
#include <cstdint>

namespace pelrin {

std::string_view StemOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // A leading dot is no extension: ".cue" is its own stem, and "a.b.flac" gives "a.b".
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsFollowerName(std::string_view name)
{
    const std::string_view stem = StemOf(name);
    if (stem.size() == name.size())
        return false;
    const std::string_view ext = name.substr(stem.size() + 1);
    for (std::string_view known : kFollowerExtensions) {
        if (EqualsAsciiNoCase(ext, known))
            return true;
    }
    return false;
}

namespace {

// FNV-1a over folder, '/' and stem, without making the string.
std::size_t StemHash(std::string_view folder, std::string_view stem)
{
    std::uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](std::string_view bytes) {
        for (char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    };
    add(folder);
    add("/");
    add(stem);
    return static_cast<std::size_t>(hash);
}

} // namespace

void Followers::Seal()
{
    // Renamed binary-searches these keys, so every AddCandidate must come before Seal.
    std::sort(m_stems.begin(), m_stems.end());
    m_stems.erase(std::unique(m_stems.begin(), m_stems.end()), m_stems.end());
    m_stems.shrink_to_fit();
}

void Followers::AddCandidate(std::string_view folder, std::string_view name)
{
    m_stems.push_back(StemHash(folder, StemOf(name)));
}

void Followers::Renamed(std::string_view oldPath, std::string_view newPath)
{
    const std::size_t slash = oldPath.rfind('/');
    // Only renames whose last '/' sits at the same offset in both paths count; the folder comes
    // from oldPath.
    if (slash == std::string_view::npos || newPath.rfind('/') != slash)
        return;
    const std::string_view folder = oldPath.substr(0, slash);
    const std::string_view oldStem = StemOf(oldPath.substr(slash + 1));
    const std::string_view newStem = StemOf(newPath.substr(slash + 1));
    const std::size_t oldKey = StemHash(folder, oldStem);
    const bool candidate = std::binary_search(m_stems.begin(), m_stems.end(), oldKey);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (candidate && IsFollowerName(oldPath.substr(slash + 1)))
        m_renamedItself.emplace(oldPath);
    // A track renamed again in this job (a name met again by the listing): its followers go
    // straight to its last name.
    if (const auto again = m_byNewStem.find(oldKey); again != m_byNewStem.end()) {
        const std::size_t at = again->second;
        m_byNewStem.erase(again);
        m_tracks[at].newStem = newStem;
        m_byNewStem[StemHash(folder, newStem)] = at;
        return;
    }
    // a.wav to a.flac keeps stem "a" and yields no track.
    if (!candidate || oldStem == newStem)
        return;
    m_tracks.push_back({std::string(folder), std::string(oldStem), std::string(newStem)});
    m_byNewStem[StemHash(folder, newStem)] = m_tracks.size() - 1;
}

std::vector<FollowedTrack> Followers::Take()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The index points into m_tracks, which is moved out, so it is cleared too.
    m_byNewStem.clear();
    return std::move(m_tracks);
}

} // namespace pelrin
