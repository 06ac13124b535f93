#include "cli/terminalquestion.h"

#include "cli/progress.h"
#include "cli/quoting.h"
#include "engine/conflicttexts.h"
#include "engine/resultsoutput.h"
#include "util/pathutil.h"

#include <unistd.h>

#include <cerrno>

namespace pelrin::cli {

namespace {

// A name in the question's texts: as it is when it prints as it is, otherwise in $'...' quoting,
// so that no byte of a name reaches the terminal as a control.
std::string AsShown(const std::string& name)
{
    return Shown(name);
}

// The first word of an answer, lower-cased, without the blanks around it.
std::string Choice(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const std::size_t end = line.find_last_not_of(" \t\r");
    std::string word = line.substr(start, end - start + 1);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return word;
}

} // namespace

void TerminalQuestion::Say(const std::string& text)
{
    WriteAll(m_out, text.data(), text.size());
}

bool TerminalQuestion::ReadLine(std::string* line)
{
    // Byte by byte, so that nothing after the line is taken from the terminal.
    line->clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(m_in, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line->empty();
        if (c == '\n')
            return true;
        line->push_back(c);
    }
}

void TerminalQuestion::Ask(JobState& state)
{
    state.ChangeName = false;
    if (m_exit)
        return;
    if (m_progress)
        m_progress->Break();

    const ConflictTexts texts = ConflictTextsFor(state.errorkey, state.globdir, &AsShown);
    Say("\n" + texts.question + "\n");
    std::string line;
    for (;;) {
        Say("[p]rovide a name, [s]kip, e[x]it? ");
        if (!ReadLine(&line)) {
            // The end of the input: nobody is left to answer.
            Say("\n");
            m_exit = true;
            return;
        }
        const std::string choice = Choice(line);
        if (choice == "s" || choice == "skip")
            return;
        if (choice == "x" || choice == "exit") {
            m_exit = true;
            return;
        }
        if (choice != "p" && choice != "provide")
            continue;

        Say(texts.prompt + ": ");
        if (!ReadLine(&line)) {
            Say("\n");
            m_exit = true;
            return;
        }
        // The name is taken as typed, spaces included.
        const std::string unusable = UnusableNameReason(line, state.gext);
        if (!unusable.empty()) {
            Say(unusable + "\n");
            continue;
        }
        const bool taken = state.gdirfd >= 0
                               ? FileExistsAt(state.gdirfd, line + state.gext)
                               : FileExists(state.gdrv, state.gdirc, line, state.gext);
        if (taken) {
            Say(Shown(line + state.gext) + " already exists in this directory\n");
            continue;
        }
        state.newname = line;
        state.ChangeName = true;
        return;
    }
}

} // namespace pelrin::cli
