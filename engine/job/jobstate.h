#pragma once

// The job state: the data that the renaming job, the directory-tree walk, the renaming rule and the
// two job dialogs hand to one another. The program keeps one instance for its whole run
// (pelrin::job); the engine's operations take the record they work on, so tests and the benchmark
// run on records of their own.

#include "engine/rule/musictypes.h"

#include <array>
#include <string>

namespace pelrin {

// One status line of the main window as the walk sees it.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void SetText(const std::string& text) = 0;
};

struct JobState;
class ResultsOutput;

// Puts the name-conflict question to the user. It reads errorkey, globdir, gdrv, gdirc, gext and
// gdirfd (to check a provided name relative to the file's directory, whatever the length of its
// path) and leaves the answer in ChangeName (and, for a provided name, in newname).
class ConflictQuestion {
public:
    virtual ~ConflictQuestion() = default;
    virtual void Ask(JobState& state) = 0;
    // True when a person answers: the counts are shown and the results written before asking.
    // A question answered at once (the dry run's) skips both.
    virtual bool WaitsForUser() const { return true; }
};

// Which question the conflict dialog asks.
enum ErrorKey : int {
    kNoNameLeft = 1,   // nothing is left of the name once the numerals are removed
    kNameTaken = 2,    // a file of the new name already exists in that directory
};

// The rule's options (stored as RuleCode): separators go with the number, numbers that begin a
// song's title or its artist's name (its tags) stay, and music files of the other types are renamed
// too (the window turns all of otherMusic on or off; pelrin-cli -t chooses them one by one).
struct RuleOptions {
    bool separators = false;
    bool keepTitleNumbers = false;
    OtherMusicTypes otherMusic;
    // Playlists and cue sheets that name a renamed file, and files named like a renamed track,
    // follow the renames (engine/playlists/). Off here; the faces take it from RuleCode, where it
    // is on unless the user turned it off.
    bool playlists = false;
};

struct JobState {
    std::string TopDir;                  // top directory of the job, no trailing slashes
    std::array<bool, 4> typecode{};      // [0] all files, [1] mp3, [2] m4a, [3] m4p
    RuleOptions rule;                    // the rule's options for this job
    int nexamined = 0;                   // examinations of files of a selected type, rechecks included
    int nrenamed = 0;                    // files renamed in this job
    ResultsOutput* fo = nullptr;         // results file while a job runs (owned by the job)
    std::string globdir;                 // full path of the file in question
    std::string gdrv;                    // its drive part (always empty on POSIX)
    std::string gdirc;                   // its directory part, with the final '/'
    std::string gext;                    // its extension, with the dot
    int gdirfd = -1;                     // its directory, open while the question is asked
    int errorkey = 0;                    // ErrorKey of the question to ask
    std::string newname;                 // name provided by the user, without extension
    bool ChangeName = false;             // whether the file in question is to be renamed
    std::string changedname;             // new full path of the file in question
    std::array<StatusLine*, 2> SBox{};   // status line 1 (examined) and 2 (renamed)
};

// The program-wide job state.
extern JobState job;

} // namespace pelrin
