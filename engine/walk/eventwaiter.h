#pragma once

// Where the thread that runs a job or an undo waits while its workers have nothing to hand over: a
// window's event loop, so that a click on Exit or Stop is heard at once while the workers rename.

#include <chrono>

namespace pelrin {

class EventWaiter {
public:
    virtual ~EventWaiter() = default;
    // Waits for up to `most`, handling the waiting thread's events as they come. False when
    // there are no events to wait for: the caller then waits on its own.
    virtual bool AwaitEvents(std::chrono::milliseconds most)
    {
        (void)most;
        return false;
    }
    // Ends an AwaitEvents now or, made before it, the next one. Called from any thread.
    virtual void Wake() {}
};

} // namespace pelrin
