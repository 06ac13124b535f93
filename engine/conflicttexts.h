#pragma once

// The words of the name-conflict question, shared by the window's dialog and the command line's
// terminal question, and the check of a name that the user provides in answer.

#include <string>

namespace pelrin {

// The question about the file in question and the prompt for its new name.
struct ConflictTexts {
    std::string question;
    std::string prompt;
};

// How a name is put into the texts: the dialog doubles '&' for its static controls, a terminal
// shows names as they are.
using NameShown = std::string (*)(const std::string& name);

// Builds the texts from errorkey (kNoNameLeft or kNameTaken) and globdir, the full path of the file.
ConflictTexts ConflictTextsFor(int errorkey, const std::string& globdir, NameShown shown);

// Why a name the user typed cannot be given to the file (it would leave the directory, or is no
// name at all), or an empty string when it can. ext is the file's own extension.
std::string UnusableNameReason(const std::string& name, const std::string& ext);

} // namespace pelrin
