#pragma once

// The title tag of a music file, read with TagLib: ID3v2 (then APE and ID3v1) for mp3, the MP4
// title for m4a and m4p. Files are opened read-only and their audio properties are not read; a file
// of any other type, a file that is no regular file, and a file without a readable title give none.

#include "engine/titles.h"

namespace pelrin {

class TagLibTitles final : public TitleSource {
public:
    bool ReadTitle(int dirfd, const char* name, std::string* title) override;
};

// The program's title source.
TitleSource& TitleTags();

} // namespace pelrin
