#include "cli/terminalquestion.h"

#include "cli/progress.h"
#include "cli/quoting.h"
#include "engine/conflicttexts.h"
#include "engine/resultsoutput.h"
#include "util/pathutil.h"
#include "util/terminalline.h"

namespace pelrin::cli {

namespace {

// A name in the question's texts as standard output prints it: one word, $'...' when it does not
// print as it is, so that no byte of a name reaches the terminal as a control.
std::string AsWord(const std::string& name)
{
    return Quoted(name);
}

} // namespace

void TerminalQuestion::Say(const std::string& text)
{
    WriteAll(m_out, text.data(), text.size());
}

bool TerminalQuestion::ReadLine(std::string* line)
{
    // A last line without its '\n' still counts as an answer.
    return ReadTerminalLine(m_in, line) || !line->empty();
}

void TerminalQuestion::Ask(JobState& state)
{
    state.ChangeName = false;
    if (m_exit)
        return;
    if (m_progress)
        m_progress->Break();

    // Each name is one word as standard output prints it, so that it reads back in a shell.
    const ConflictTexts texts = ConflictTextsFor(state.errorkey, state.globdir, &AsWord, NameQuotes::kShownWithQuotes);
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
        const std::string choice = AnswerWord(line);
        if (choice == "s" || choice == "skip")
            return;
        if (choice == "x" || choice == "exit") {
            m_exit = true;
            return;
        }
        if (choice != "p" && choice != "provide") {
            Say("Please answer p to provide a name, s to skip this file or x to skip it and every later question.\n");
            continue;
        }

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
            Say(Quoted(line + state.gext) + " already exists in this directory\n");
            continue;
        }
        state.newname = line;
        state.ChangeName = true;
        return;
    }
}

} // namespace pelrin::cli
