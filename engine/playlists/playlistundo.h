#pragma once

// The undo's part for playlists: every playlist a job edited gets its bytes from before the job
// back, newest edit first, after the files were renamed back (the job edited its playlists before
// it renamed the files named like a track, so a cue sheet that followed its track is under its old
// name again by then). The playlist is replaced as the job replaced it
// (engine/playlists/safereplace.h), with its old modification time.
//   - still the bytes the job wrote: given back;
//   - already the bytes from before the job: nothing to do;
//   - edited since (other bytes): the whole original comes back only when the user says so,
//     asked once for all such playlists, as for files changed after the job; otherwise it stays
//     as the user left it, with a line;
//   - gone, or a symbolic link now: left alone, with a line.
// Each playlist given back is marked in the store, so that a second undo leaves it alone.

#include <functional>
#include <string>
#include <vector>

namespace pelrin {

class ResultsOutput;

struct PlaylistUndo {
    int restored = 0;
    int notRestored = 0;
    bool outputFailed = false;
};

// The question for playlists edited since the job: true gives them their bytes back.
using PlaylistsChangedQuestion = std::function<bool(const std::vector<std::string>& paths)>;

PlaylistUndo RestorePlaylists(const std::string& journalPath, ResultsOutput* out,
                              const PlaylistsChangedQuestion& askChanged);

// "2 playlists were edited after the job. Give them their content from before the job back? The
// changes made to them since would be lost."
std::string PlaylistsChangedQuestionText(std::size_t count);

} // namespace pelrin
