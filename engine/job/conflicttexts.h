#pragma once

// The words of the name-conflict question, shared by the window's dialog and the command line's
// terminal question. The check of a name that the user provides in answer is in filename.h.

#include "engine/rule/filename.h"

#include <string>
#include <string_view>

namespace pelrin {

struct JobState;

// The question about the file in question and the prompt for its new name.
struct ConflictTexts {
    std::string question;
    std::string prompt;
};

// How a name is put into the texts: the dialog doubles '&' for its static controls, a terminal
// shows names as they are.
using NameShown = std::string (*)(const std::string& name);

// Whether the question puts its own quotes around the file's path, or the names come already quoted
// as whole words (a terminal's $'...' quoting: quotes inside quotes would no longer read back).
enum class NameQuotes { kInText, kShownWithQuotes };

// Builds the texts from errorkey (kNoNameLeft or kNameTaken) and globdir, the full path of the file.
// taken is the name that is taken, as it is in the folder (with its extension); empty, the question
// shows the file's name with each leading digit as a space, as the program always has.
ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, NameShown shown,
                               NameQuotes quotes = NameQuotes::kInText, std::string_view taken = {});

// The taken name of the question in state (the last part of changedname), or empty when the
// question is not about a taken name.
std::string_view TakenNameOf(const JobState& state);

} // namespace pelrin
