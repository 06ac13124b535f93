#pragma once

// WorkPump: keeps the main window answering while a job, an undo or a plan runs. The walk of a job
// or a plan runs on folder workers, even on one (WalksOffThisThread): the window's thread makes the
// calls they hand over and otherwise waits in the event loop (AwaitEvents), handling each event as
// it comes, so that Stop and Exit are heard at once. An undo on one worker runs on the window's
// thread and hands control to the pump at each count it shows; the pump then handles the waiting
// events once 50 ms have passed since it last did. A request to end the program (File, Exit, the
// Exit button, the close box, a question's "Exit") sets the job's one stop, so that no file is
// renamed after the ones in hand.

#include "engine/job/renamer.h"

#include <chrono>

class QThread;

namespace pelrin {

class WorkPump final : public OutcomeListener {
public:
    // How long the work may run between two passes over the waiting events.
    static constexpr std::chrono::milliseconds kInterval{50};

    explicit WorkPump(JobStop& stop);

    void Examined(std::string_view, std::string_view, std::string_view, Outcome,
                  std::string_view) override
    {
    }
    bool WantsRows() const override { return false; }
    // The walk runs on a thread of its own even with one worker, so that the window's thread
    // waits in its events and hears Stop and Exit as they come.
    bool WalksOffThisThread() const override { return true; }
    // Called by the walk before each entry: a chance to handle events. A click on Stop sets the
    // job's stop, which the walk reads next.
    void Heartbeat() override { Pump(); }
    bool AwaitEvents(std::chrono::milliseconds most) override;
    void Wake() override;
    // Handles the waiting events when their time has come; sets the stop once the program is to
    // end.
    void Pump() const;
    bool StopRequested() const { return m_stop.Requested(); }
    JobStop& Stop() const { return m_stop; }

    // Tests lengthen the interval so that only AwaitEvents can hear a click.
    static void SetIntervalForTesting(std::chrono::milliseconds interval);

private:
    // Sets the stop once the program is to end.
    void StopOnQuit() const;

    JobStop& m_stop;
    // The window's thread, whose event loop Wake wakes from a worker.
    QThread* const m_thread;
    mutable std::chrono::steady_clock::time_point m_next{};
};

} // namespace pelrin
