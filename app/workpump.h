#pragma once

// WorkPump: keeps the main window answering while a job, an undo or a plan runs on its thread.
// The work hands control to the pump before each entry of the walk (as its listener) and at each
// count it shows; the pump handles the events waiting for the program once 50 ms have passed since
// it last did, so that the window repaints, menus open and the Stop button is heard. A request to
// end the program (File, Exit, the Exit button, the close box, a question's "Exit") sets the job's
// one stop, so that no file is renamed after the ones in hand.

#include "engine/renamer.h"

#include <chrono>

namespace pelrin {

class WorkPump final : public OutcomeListener {
public:
    // How long the work may run between two passes over the waiting events.
    static constexpr std::chrono::milliseconds kInterval{50};

    explicit WorkPump(JobStop& stop) : m_stop(stop) {}

    void Examined(std::string_view, std::string_view, std::string_view, Outcome,
                  std::string_view) override
    {
    }
    bool WantsRows() const override { return false; }
    // Called by the walk before each entry: a chance to handle events. A click on Stop sets the
    // job's stop, which the walk reads next.
    void Heartbeat() override { Pump(); }
    // Handles the waiting events when their time has come; sets the stop once the program is to
    // end.
    void Pump() const;
    bool StopRequested() const { return m_stop.Requested(); }
    JobStop& Stop() const { return m_stop; }

private:
    JobStop& m_stop;
    mutable std::chrono::steady_clock::time_point m_next{};
};

} // namespace pelrin
