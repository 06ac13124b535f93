#pragma once

// Reading one answer from a terminal: a line read byte by byte, so that nothing typed after it is
// taken from the terminal, and the word it answers with.

#include <string>

namespace pelrin {

// Reads one line from fd into *line, without its '\n'. True when a whole line was read; false at
// the end of the input or on an error, with *line holding what came before it. When wakeFd is
// given and becomes readable (a stop signal's pipe), the read ends there too, as at the end of the
// input.
bool ReadTerminalLine(int fd, std::string* line, int wakeFd = -1);

// The first word of an answer, ASCII letters in lower case, without the blanks around it (a
// carriage return at its end counts as a blank).
std::string AnswerWord(const std::string& line);

} // namespace pelrin
