#pragma once

// The job's two counts on one line of a terminal, rewritten in place with '\r'. The walk sets the
// two status lines at most every 100 ms and once at the end; this draws both on every setting of
// the second one.

#include "engine/jobstate.h"

#include <string>

namespace pelrin::cli {

class Progress {
public:
    // Draws on fd (standard error) when enabled; otherwise it only keeps the texts.
    Progress(int fd, bool enabled);

    StatusLine* First() { return &m_first; }
    StatusLine* Second() { return &m_second; }

    // Ends the line being drawn, so that what follows (a question, the closing words) starts on a
    // line of its own; the next drawing starts a new line.
    void Break();

private:
    class Line final : public StatusLine {
    public:
        Line(Progress& owner, bool draws) : m_owner(owner), m_draws(draws) {}
        void SetText(const std::string& text) override;
        std::string text;

    private:
        Progress& m_owner;
        bool m_draws;
    };

    void Draw();

    int m_fd;
    bool m_enabled;
    bool m_onLine = false;
    std::size_t m_drawnWidth = 0;
    Line m_first{*this, false};
    Line m_second{*this, true};
};

} // namespace pelrin::cli
