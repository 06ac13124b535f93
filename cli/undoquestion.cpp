#include "cli/undoquestion.h"

#include "cli/quoting.h"
#include "engine/resultsoutput.h"
#include "util/terminalline.h"

#include <ctime>

namespace pelrin::cli {

std::string LocalTime(std::time_t t)
{
    std::tm local{};
    char text[64] = "";
    if (::localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string JobDescription(const Journal& journal)
{
    const std::size_t count = journal.records;
    return "the job of " + LocalTime(journal.start.tv_sec) + " in " + Shown(journal.topDir) + " (" +
           std::to_string(count) + (count == 1 ? " rename)" : " renames)");
}

bool AskYesNo(int in, int out, const std::string& question)
{
    WriteAll(out, question.data(), question.size());
    std::string line;
    if (!ReadTerminalLine(in, &line)) {
        WriteAll(out, "\n", 1);
        return false;
    }
    const std::string word = AnswerWord(line);
    return word == "y" || word == "yes";
}

} // namespace pelrin::cli
