#pragma once

// Music files with a title tag, byte for byte, for the tests and the benchmark: a few hundred bytes
// each with the real tag layout (an ID3v2.3 or ID3v2.4 tag before an MPEG frame, an ID3v1 tag at
// the end, an MP4 file whose moov holds the iTunes title). Nothing here is linked into the program.

#include <string>

namespace pelrin::fixtures {

// An mp3 file: an ID3v2 tag of version 3 or 4 whose TIT2 frame holds title (UTF-8 for version 4,
// Latin-1 for version 3), some padding, then one silent MPEG-1 Layer III frame.
std::string Id3v2File(const std::string& title, int version);

// An mp3 file with only an ID3v1 tag (title cut to 30 bytes) after the frame.
std::string Id3v1File(const std::string& title);

// An mp3 file without any tag.
std::string UntaggedMp3();

// An mp3 file whose ID3v2 tag is cut short: its header claims more than the file holds and its
// only frame is broken off.
std::string DamagedId3v2File(const std::string& title);

// An m4a file: ftyp, then moov/udta/meta/ilst with the title in a UTF-8 data atom.
std::string Mp4File(const std::string& title);

} // namespace pelrin::fixtures
