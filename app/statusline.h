#pragma once

// The job's view of a status line of the main window: writes the text into a static control.

#include "engine/jobstate.h"

#include <string>

class TStatic;

namespace pelrin {

class StaticStatusLine : public StatusLine {
public:
    explicit StaticStatusLine(TStatic& control) : m_control(&control) {}
    void SetText(const std::string& text) override;

private:
    TStatic* m_control;
};

}  // namespace pelrin
