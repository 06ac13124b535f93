#pragma once

// The job's view of a status line of the main window: writes the text into a static control. While
// work runs, each text shown also gives the window's pump its turn (the undo has no other).

#include "engine/job/jobstate.h"

#include <string>

class TStatic;

namespace pelrin {

class WorkPump;

class StaticStatusLine : public StatusLine {
public:
    explicit StaticStatusLine(TStatic& control) : m_control(&control) {}
    void SetText(const std::string& text) override;
    // The pump of the work now running, or nullptr.
    void SetPump(const WorkPump* pump) { m_pump = pump; }

private:
    TStatic* m_control;
    const WorkPump* m_pump = nullptr;
};

}  // namespace pelrin
