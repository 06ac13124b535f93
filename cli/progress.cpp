#include "cli/progress.h"

#include "engine/resultsoutput.h"

namespace pelrin::cli {

Progress::Progress(int fd, bool enabled) : m_fd(fd), m_enabled(enabled) {}

void Progress::Line::SetText(const std::string& value)
{
    text = value;
    if (m_draws)
        m_owner.Draw();
}

void Progress::Draw()
{
    if (!m_enabled)
        return;
    // "Files found\nincluding rechecks = N" reads as one line with a space for the break.
    std::string line = "\r" + m_first.text + ", " + m_second.text;
    for (char& c : line) {
        if (c == '\n')
            c = ' ';
    }
    const std::size_t width = line.size() - 1;
    // A shorter text (the next job's counts start again) must not leave the old one's tail.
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

} // namespace pelrin::cli
