#pragma once

// What file a playlist entry names, and how a new file name is written into it in the entry's own
// form. An entry may be a path relative to the playlist's folder, an absolute path or a file://
// URL (XSPF's locations are URLs, percent-encoded); other URLs (http:// streams) name no file.
// Only the last part of an entry, the file's name, is ever rewritten: a job renames files inside
// their folders, so the folders of an entry, its separators and its form stay as they were.

#include "engine/playlists/playlistformat.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelrin {

struct EntryLocation {
    std::string path;          // the file named, absolute, without "." or ".." parts, as on disk
    std::size_t nameBegin = 0; // where the file's name begins in the entry's text
    bool url = false;          // the name is percent-encoded
};

struct EntryContext {
    std::string_view folder;   // the playlist's folder, absolute
    PlaylistFormat format = PlaylistFormat::kM3u8;
    bool latin1 = false;       // the playlist's bytes are Latin-1 (an .m3u that is not UTF-8)
};

// The file entry names. With backslashes, '\' separates folders as '/' does (players on other
// systems write it); without, it is a character of a name, as it is on this system. None for an
// entry that names no file: a URL of another scheme, a Windows drive, an empty or broken one.
std::optional<EntryLocation> ResolveEntry(std::string_view entry, const EntryContext& context,
                                          bool backslashes);

// newName (bytes as on disk) as the entry writes a name: percent-encoded in a URL, in Latin-1 in a
// Latin-1 playlist. None when the playlist can't hold it (a character Latin-1 lacks, a '"' in a
// cue sheet, a line end, a '\' where '\' separates folders).
std::optional<std::string> EntryName(std::string_view newName, const EntryLocation& location,
                                     const EntryContext& context, bool backslashes);

// path without empty, "." and ".." parts; absolute when path is.
std::string NormalPath(std::string_view path);

// True when text is valid UTF-8.
bool IsUtf8(std::string_view text);

} // namespace pelrin
