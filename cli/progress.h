#pragma once

// The job's two counts on one line of a terminal, rewritten in place with '\r':
//   1234 examined, 56 renamed
// ("would rename" in a dry run, "renamed back" in an undo). The walk sets the two status lines at
// most every 100 ms and once at the end; this draws the counts on every setting of the second one.

#include "engine/job/jobstate.h"

#include <string>

namespace pelrin::cli {

class Progress {
public:
    // Draws state's counts on fd (standard error) when enabled, the second one followed by
    // doneWords.
    Progress(int fd, bool enabled, const JobState& state, const char* doneWords);

    StatusLine* First() { return &m_first; }
    StatusLine* Second() { return &m_second; }

    // Ends the line being drawn, so that what follows (a question, the closing words) starts on a
    // line of its own; the next drawing starts a new line.
    void Break();

    // Wipes the line being drawn, so that an output line on the same terminal starts at its left
    // edge on an empty line; the next drawing comes back below it.
    void Clear();

private:
    class Line final : public StatusLine {
    public:
        Line(Progress& owner, bool draws) : m_owner(owner), m_draws(draws) {}
        void SetText(const std::string&) override
        {
            if (m_draws)
                m_owner.Draw();
        }

    private:
        Progress& m_owner;
        bool m_draws;
    };

    void Draw();

    int m_fd;
    bool m_enabled;
    const JobState& m_state;
    const char* m_doneWords;
    bool m_onLine = false;
    std::size_t m_drawnWidth = 0;
    Line m_first{*this, false};
    Line m_second{*this, true};
};

} // namespace pelrin::cli
