#pragma once

// Files named like a track (a lyrics file, a picture, a cue sheet or notes with the same name
// before the extension as a music file) follow the track's new name. The walk before the job
// notes the name of every such file as a hash of folder and stem; each rename of the job is
// looked up there (Renamed, from any folder worker), and the ones that have followers are kept
// for the end of the job. So memory grows with the files named like tracks, 8 bytes each, in one
// sorted array.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelrin {

// The extensions of files that follow their track, lower case, without the dot.
inline constexpr std::string_view kFollowerExtensions[] = {"lrc", "txt", "cue", "jpg",
                                                           "jpeg", "png", "nfo"};

// True when name's extension is one of them (ASCII letters in any case).
bool IsFollowerName(std::string_view name);

// name without its extension (the whole name when it has none, or only a leading dot).
std::string_view StemOf(std::string_view name);

// A track renamed in folder, whose followers are to be renamed.
struct FollowedTrack {
    std::string folder;
    std::string oldStem;
    std::string newStem;
};

class Followers {
public:
    // A file named like a follower was seen in folder (before the job).
    void AddCandidate(std::string_view folder, std::string_view name);
    bool Empty() const { return m_stems.empty(); }
    // Every AddCandidate comes before Seal, and Seal before the first Renamed.
    void Seal();

    // The job renamed oldPath to newPath (whole paths, in one folder). Safe from any thread.
    void Renamed(std::string_view oldPath, std::string_view newPath);

    // The tracks with followers, in the order they were first renamed. Read after the walk.
    std::vector<FollowedTrack> Take();
    // Whether the job renamed the file at path itself (a job of every file renames a lyrics file
    // by the rule): it follows nothing then. Read after the walk.
    bool RenamedByTheRule(const std::string& path) const { return m_renamedItself.contains(path); }

private:
    std::vector<std::size_t> m_stems;   // hashes of folder '/' stem, sorted once sealed
    std::mutex m_mutex;                        // guards the two below
    std::vector<FollowedTrack> m_tracks;
    std::unordered_map<std::size_t, std::size_t> m_byNewStem;   // hash of folder '/' new stem
    std::unordered_set<std::string> m_renamedItself;   // files named like followers the rule renamed
};

} // namespace pelrin
