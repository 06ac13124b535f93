#include "cli/undoquestion.h"

#include "cli/quoting.h"
#include "engine/resultsoutput.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace pelrin::cli {

bool AskYesNo(int in, int out, const std::string& question)
{
    WriteAll(out, question.data(), question.size());
    // Byte by byte, so that nothing after the line is taken from the terminal.
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(in, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            WriteAll(out, "\n", 1);
            return false;
        }
        if (c == '\n')
            break;
        line.push_back(c);
    }
    const std::size_t start = line.find_first_not_of(" \t");
    const std::size_t end = line.find_last_not_of(" \t\r");
    std::string word = start == std::string::npos ? "" : line.substr(start, end - start + 1);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return word == "y" || word == "yes";
}

} // namespace pelrin::cli
