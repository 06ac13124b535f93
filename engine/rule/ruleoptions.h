#pragma once

// The rule's options and the file types a job examines: what the user chose in the directory
// dialog and Rename Options (or pelrin-cli's options). A job reads them once, when it starts, and
// hands every walker the same unchanging value.

#include "engine/rule/musictypes.h"

#include <array>

namespace pelrin {

// The rule's options (stored as RuleCode): separators go with the number, numbers that begin a
// song's title or its artist's name (its tags) stay, and music files of the other types are renamed
// too (the window turns all of otherMusic on or off; pelrin-cli -t chooses them one by one).
struct RuleOptions {
    bool separators = false;
    bool keepTitleNumbers = false;
    OtherMusicTypes otherMusic;
    // Playlists and cue sheets that name a renamed file, and files named like a renamed track,
    // follow the renames (engine/job/playlistfollowing.h). Off here; the faces take it from
    // RuleCode, where it is on unless the user turned it off.
    bool playlists = false;
};

// The file types of a job: [0] all files, [1] mp3, [2] m4a, [3] m4p (the settings' typecode).
using TypeCode = std::array<bool, 4>;

} // namespace pelrin
