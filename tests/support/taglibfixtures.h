#pragma once

// Music files of the other types with a title and an artist tag, for the tests: the smallest frame
// of each format that TagLib accepts (the stream's header packets or blocks, no audio), tagged and
// saved by TagLib itself.

#include <string>

namespace pelrin::fixtures {

enum class TaggedType { kFlac, kOggVorbis, kOpus, kMp3 };

// The bytes of a file of type whose tags hold title and artist (either may be empty).
std::string TaggedFile(TaggedType type, const std::string& title, const std::string& artist);

// The same with an album and a track number (0: none). An mp3 gets an ID3v2.4 tag.
std::string TaggedFile(TaggedType type, const std::string& title, const std::string& artist,
                       const std::string& album, unsigned track);

} // namespace pelrin::fixtures
