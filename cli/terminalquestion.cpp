#include "cli/terminalquestion.h"

#include "cli/progress.h"
#include "cli/quoting.h"
#include "engine/job/conflicttexts.h"
#include "engine/results/resultsoutput.h"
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
    // A last line without its '\n' still counts as an answer; a stop ends the wait at once.
    const bool whole = ReadTerminalLine(m_in, line, m_wakeFd);
    return !m_stop.Requested() && (whole || !line->empty());
}

bool TerminalQuestion::ReadAnswer(std::string* line)
{
    if (ReadLine(line))
        return true;
    Say("\n");
    // Nobody is left to answer: this file and every later one are skipped.
    if (!m_stop.Requested())
        m_skipAll = true;
    return false;
}

bool TerminalQuestion::ReadChoice(std::string* choice)
{
    std::string line;
    if (!ReadAnswer(&line))
        return false;
    *choice = AnswerWord(line);
    return true;
}

void TerminalQuestion::Ask(JobState& state)
{
    state.ChangeName = false;
    if (m_skipAll || m_stop.Requested())
        return;
    if (m_progress)
        m_progress->Break();

    // Each name is one word as standard output prints it, so that it reads back in a shell.
    const ConflictTexts texts = ConflictTextsFor(state.errorkey, state.globdir, &AsWord, NameQuotes::kShownWithQuotes,
                                                 TakenNameOf(state));
    Say("\n" + texts.question + "\n");
    std::string choice;
    for (;;) {
        Say("[p]rovide name, [s]kip renaming, skip [a]ll remaining questions, e[x]it (stop the job)? ");
        if (!ReadChoice(&choice))
            return;
        if (choice == "s" || choice == "skip")
            return;
        if (choice == "a" || choice == "all") {
            m_skipAll = true;
            return;
        }
        if (choice == "x" || choice == "exit" || choice == "stop") {
            m_stop.Request(StopCause::kUser);
            return;
        }
        if (choice != "p" && choice != "provide") {
            Say("Please answer p to provide a name, s to skip this file, a to skip it and every "
                "later question, or x to stop the job after this file.\n");
            continue;
        }
        if (ProvideName(state, texts.prompt))
            return;
    }
}

// Reads a name and checks it; true when the question is over (a good name, the end of the input
// or a stop), false to ask again.
bool TerminalQuestion::ProvideName(JobState& state, const std::string& prompt)
{
    Say(prompt + ": ");
    std::string line;
    if (!ReadAnswer(&line))
        return true;
    // The name is taken as typed, spaces included.
    const std::string unusable = UnusableNameReason(line, state.gext);
    if (!unusable.empty()) {
        Say(unusable + "\n");
        return false;
    }
    const bool taken = state.gdirfd >= 0 ? FileExistsAt(state.gdirfd, line + state.gext)
                                         : FileExists(state.gdrv, state.gdirc, line, state.gext);
    if (taken) {
        Say(Quoted(line + state.gext) + " already exists in this directory\n");
        return false;
    }
    state.newname = line;
    state.ChangeName = true;
    return true;
}

} // namespace pelrin::cli
