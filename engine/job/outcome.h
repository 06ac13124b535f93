#pragma once

// What a job tells its face about each file it examined: the preview's rows, the window's pump.

#include "engine/walk/eventwaiter.h"

#include <string_view>

namespace pelrin {

// What happened to one examined file.
enum class Outcome {
    kKept,          // its name does not begin with a digit, or (with a reason) a tag keeps it
    kRenamed,       // renamed to newName
    kAskedNoName,   // nothing was left of its name: the user was asked
    kAskedTaken,    // newName was taken by a file: the user was asked
    kNotRenamed,    // the rename was refused or the new name would hide it; reason says why
    kFollows,       // named like a renamed track, it takes newName (reason empty), or keeps its
                    // name for reason
    kPlaylist,      // a playlist that names renamed files: reason says how many entries change,
                    // or why it is left as it is
};

// Hears every examined file (the preview's rows) and every directory that could not be searched.
// While folder workers run, the job's thread waits in its AwaitEvents (EventWaiter).
class OutcomeListener : public EventWaiter {
public:
    // dir is the file's directory as shown (no final '/', except for "/" itself).
    virtual void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                          Outcome outcome, std::string_view reason) = 0;
    virtual void NotSearched(std::string_view dir, std::string_view reason)
    {
        (void)dir;
        (void)reason;
    }
    // Called on the job's thread before each entry of a walk without folder workers, and at
    // least every 50 ms while folder workers run: a window handles its waiting events here. A
    // listener that wants the walk to end sets the job's stop; this call never ends it by itself.
    virtual void Heartbeat() {}
    // False when Examined and NotSearched do nothing: a folder worker then keeps no rows for it.
    virtual bool WantsRows() const { return true; }
    // True when a walk on one worker is to run on a thread of its own all the same, so that the
    // job's thread only makes the calls handed over and waits in AwaitEvents between them: a
    // window, which then answers every event as it comes.
    virtual bool WalksOffThisThread() const { return false; }
};

} // namespace pelrin
