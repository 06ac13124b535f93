#pragma once

// JobStop: the one stop of a job, an undo or a plan. Every way of stopping sets it (Stop, Escape,
// Exit, the close box, a question's Exit or "stop", a signal in pelrin-cli, a results file or a
// journal that can't be written) and the work reads it before each file: the walk, the folder
// queue, the undo's lanes and the plan. The first cause set wins; later requests keep it.
//
// It is one lock-free atomic, so it may be set from any thread and from a signal handler.

#include <atomic>

namespace pelrin {

// Why the work stopped.
enum class StopCause : int {
    kNone = 0,
    kUser,      // Stop, Escape, the preview's Cancel, Ctrl+C, "stop" in the terminal question
    kExit,      // the program is to end: Exit, the close box, a question's Exit, SIGTERM, SIGHUP
    kFailure,   // the results or the journal can't be written; the failing part keeps the text
};

class JobStop {
public:
    // Sets the stop with cause, unless it is set already. Returns true when this call set it.
    bool Request(StopCause cause) noexcept
    {
        int none = static_cast<int>(StopCause::kNone);
        return m_cause.compare_exchange_strong(none, static_cast<int>(cause),
                                               std::memory_order_relaxed);
    }
    bool Requested() const noexcept
    {
        return m_cause.load(std::memory_order_relaxed) != static_cast<int>(StopCause::kNone);
    }
    StopCause Cause() const noexcept
    {
        return static_cast<StopCause>(m_cause.load(std::memory_order_relaxed));
    }
    // True when a person stopped the work (or asked the program to end), not a failure.
    bool ByPerson() const noexcept
    {
        const StopCause cause = Cause();
        return cause == StopCause::kUser || cause == StopCause::kExit;
    }
    // Clears the stop before the next work.
    void Reset() noexcept { m_cause.store(static_cast<int>(StopCause::kNone), std::memory_order_relaxed); }

private:
    static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets the stop");
    std::atomic<int> m_cause{static_cast<int>(StopCause::kNone)};
};

} // namespace pelrin
