#pragma once

// A reproducible music-like tree for the benchmark.

#include <cstdint>
#include <string>

namespace pelrin::bench {

struct TreeStats {
    long files = 0;     // files created
    long folders = 0;   // directories created below the top
};

// Creates about `files` files below top (which must exist): folders of about 50 files nested as
// artist/album, some with a disc level below; about 70% numbered names ("01 Title.mp3",
// "07 - Title.mp3", upper-case ".MP3", 1 to 6 digits), 15% mp3 files without digits, 15% other
// files; some titles repeat within a folder so that names collide, and some are UTF-8. The same
// seed gives the same tree. Returns false (with *reason) when something can't be created.
// With tagged, every mp3 file holds a small real ID3v2.3 tag whose title is the name's title part
// (and an MPEG frame), every m4a file an MP4 title; one title in twenty begins with the name's
// number, as "99 Luftballons" would. Otherwise every file is empty.
bool MakeTree(const std::string& top, long files, std::uint32_t seed, TreeStats* stats,
              std::string* reason, bool tagged = false);

// Removes path and everything below it; symbolic links are removed, not followed.
bool RemoveTree(const std::string& path, std::string* reason);

} // namespace pelrin::bench
