#pragma once

// A playlist's new bytes: each renamed entry's file name replaced, every other byte as it was.

#include "engine/playlists/playlistindex.h"

#include <string>
#include <vector>

namespace pelrin {

struct RewrittenPlaylist {
    std::string content;
    int changed = 0;            // entries given their new names
    std::string unwritable;     // the first new name the playlist can't hold (its entry stays)
};

RewrittenPlaylist RewritePlaylist(const Playlist& playlist, const EntryContext& context,
                                  const std::vector<EntryEdit>& edits);

} // namespace pelrin
