/*
 * Asks the undo's yes-or-no question on a terminal and reads one answer line.
 */
#include "cli/undoquestion.h"

#include "cli/quoting.h"
#include "engine/results/resultsoutput.h"
#include "util/terminalline.h"

#include <ctime>

namespace pelrin::cli {

bool AskYesNo(int in, int out, const std::string& question, int wakeFd)
{
    WriteAll(out, question.data(), question.size());
    std::string line;
    // A last line without its '\n' is no answer here, unlike the job's question: it counts as no,
    // and the newline ends the question's line.
    if (!ReadTerminalLine(in, &line, wakeFd)) {
        WriteAll(out, "\n", 1);
        return false;
    }
    const std::string word = AnswerWord(line);
    return word == "y" || word == "yes";
}

} // namespace pelrin::cli
