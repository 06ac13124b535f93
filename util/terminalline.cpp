/*
 * Reads one terminal answer a byte at a time, optionally waiting on a wake descriptor before each
 * byte so a stop signal can end the read, then trims the line's blanks and lower-cases what
 * remains.
 */
#include "util/terminalline.h"

#include "util/asciicase.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pelrin {

namespace {

// Waits until fd has input or wakeFd is readable; false for the wake-up (or a failed wait).
bool WaitForInput(int fd, int wakeFd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // With no timeout this blocks until a descriptor is ready, and a readable wake descriptor
        // wins even when fd also has input.
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            return false;
        return true;
    }
}

} // namespace

bool ReadTerminalLine(int fd, std::string* line, int wakeFd)
{
    line->clear();
    for (;;) {
        if (wakeFd >= 0 && !WaitForInput(fd, wakeFd))
            return false;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of input; the partial line stays in *line.
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line->push_back(c);
    }
}

std::string AnswerWord(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    const std::size_t end = line.find_last_not_of(" \t\r");
    // For "  Yes\r", start is 2 and end is 4, giving "yes".
    return AsciiLowered(std::string_view(line).substr(start, end - start + 1));
}

} // namespace pelrin
