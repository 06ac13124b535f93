#pragma once

// The yes-or-no question of the undo on a terminal.


#include <string>

namespace pelrin::cli {

// Writes question to out and reads a line from in: true for y or yes (any letter case), false for
// anything else, an empty line, the end of the input and a stop signal (wakeFd, when given).
bool AskYesNo(int in, int out, const std::string& question, int wakeFd = -1);

} // namespace pelrin::cli
