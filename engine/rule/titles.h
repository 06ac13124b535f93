#pragma once

// Where the rule finds a song's title and artist: the tags of a music file. The rule reads them only
// for a file whose name would change, and only when the user asked to keep numbers that begin a
// title or an artist's name. The engine itself reads no tags; the window, the command line, the
// tests and the benchmark hand it a source (tags/titletags.h reads them with TagLib).

#include <string>

namespace pelrin {

// The tags the rule looks at; empty (track 0) when the file has none.
struct SongTags {
    std::string title;
    std::string artist;
    std::string album;
    unsigned track = 0;
};

class TitleSource {
public:
    virtual ~TitleSource() = default;
    // The title, artist, album and track number of the file name in the directory dirfd, read-only,
    // as UTF-8. False when the file has neither title nor artist, or they can't be read (no tag, a
    // damaged tag, not a regular file).
    virtual bool ReadTags(int dirfd, const char* name, SongTags* tags) = 0;
};

} // namespace pelrin
