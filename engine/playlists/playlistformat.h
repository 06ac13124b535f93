#pragma once

// The playlist and cue sheet formats a job keeps up to date, and where their entries stand in a
// file's bytes. Only locations are found here, never changed: the job replaces the bytes of an
// entry's file name and leaves every other byte of the file as it was (engine/playlists/
// playlistedit.h).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace pelrin {

enum class PlaylistFormat {
    kM3u,    // .m3u: one location a line, "#EXT..." and other '#' lines are comments; Latin-1 or UTF-8
    kM3u8,   // .m3u8: the same, UTF-8
    kPls,    // .pls: "FileN=location" lines
    kXspf,   // .xspf: "<location>URL</location>", percent-encoded
    kCue,    // .cue: FILE "location" TYPE
};

// The format of a file by its extension (ASCII letters in any case); none for anything else.
std::optional<PlaylistFormat> PlaylistFormatOf(std::string_view name);

// The longest line a playlist may have: a longer one says the file is no playlist.
inline constexpr std::size_t kMaxPlaylistLine = 64 * 1024;
// The largest playlist read: a bigger one is left as it is, so that one file can't take the
// job's memory.
inline constexpr std::size_t kMaxPlaylistSize = 16 * 1024 * 1024;

// Why a file's bytes are no playlist text; kNone when they are.
enum class TextProblem { kNone, kNulByte, kLongLine };
TextProblem CheckPlaylistText(std::string_view content);
// "it is not text: it holds a NUL byte", "it is not text: a line is longer than 64 KiB".
const char* TextProblemReason(TextProblem problem);

// One entry: the bytes [begin, end) of the file that give a location, as written (quotes of a cue
// sheet and the tags of XSPF outside it).
struct EntrySpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Every entry of content in the order of the file. A UTF-8 byte-order mark is not part of the first
// entry; a line's CR before its LF is not part of its entry.
std::vector<EntrySpan> FindEntries(PlaylistFormat format, std::string_view content);

} // namespace pelrin
