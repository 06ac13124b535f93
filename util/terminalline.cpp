#include "util/terminalline.h"

#include "util/asciicase.h"

#include <unistd.h>

#include <cerrno>

namespace pelrin {

bool ReadTerminalLine(int fd, std::string* line)
{
    line->clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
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
    return AsciiLowered(std::string_view(line).substr(start, end - start + 1));
}

} // namespace pelrin
