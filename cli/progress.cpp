/*
 * Draws the two counts as one terminal line rewritten after '\r'. m_onLine and m_drawnWidth record
 * what is on the line, so Break and Clear act only after a drawing, and the next Draw starts
 * fresh.
 */
#include "cli/progress.h"

#include "engine/results/resultsoutput.h"

namespace pelrin::cli {

Progress::Progress(int fd, bool enabled, const JobState& state, const char* doneWords)
    : m_fd(fd), m_enabled(enabled), m_state(state), m_doneWords(doneWords)
{
}

void Progress::Draw()
{
    if (!m_enabled)
        return;
    std::string line = "\r" + std::to_string(m_state.nexamined) + " examined, " +
                       std::to_string(m_state.nrenamed) + " " + m_doneWords;
    // The leading '\r' takes no column, so it is not counted: after a 12-column text, a 10-column
    // one gets two spaces.
    const std::size_t width = line.size() - 1;
    // A shorter text must not leave the old one's tail.
    if (width < m_drawnWidth)
        line.append(m_drawnWidth - width, ' ');
    m_drawnWidth = width;
    WriteAll(m_fd, line.data(), line.size());
    m_onLine = true;
}

void Progress::Break()
{
    if (!m_onLine)
        return;
    WriteAll(m_fd, "\n", 1);
    m_onLine = false;
    m_drawnWidth = 0;
}

void Progress::Clear()
{
    if (!m_onLine)
        return;
    const std::string blank = "\r" + std::string(m_drawnWidth, ' ') + "\r";
    WriteAll(m_fd, blank.data(), blank.size());
    m_onLine = false;
    m_drawnWidth = 0;
}

} // namespace pelrin::cli
