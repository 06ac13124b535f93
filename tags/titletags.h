#pragma once

// The title, artist, album and track tags of a music file, read with TagLib: ID3v2 (then APE and
// ID3v1) for mp3, MP4 for m4a and m4p, Vorbis comments for FLAC and Ogg (Vorbis, Opus, FLAC), ASF for wma, the RIFF
// tags of wav and aiff, APE for ape, wv and mpc, and the ID3v2 tag of a DSF file. Files are opened
// read-only and their audio properties are not read; a file of any other type, a file that is no
// regular file, and a file without a readable title or artist give none.

#include "engine/rule/titles.h"

namespace pelrin {

class TagLibTitles final : public TitleSource {
public:
    bool ReadTags(int dirfd, const char* name, SongTags* tags) override;
};

// The program's title source.
TitleSource& TitleTags();

} // namespace pelrin
