#pragma once

// Before an undo: which job it would take back, and the question whether to.

#include "engine/journalreader.h"

#include <string>

namespace pelrin::cli {

// The job as a person recognises it: "the job of 2026-12-12 14:03:55 in /music (3 renames)".
std::string JobDescription(const Journal& journal);

// The local time of t as "2026-12-12 14:03:55".
std::string LocalTime(std::time_t t);

// Writes question to out and reads a line from in: true for y or yes (any letter case), false for
// anything else, an empty line and the end of the input.
bool AskYesNo(int in, int out, const std::string& question);

} // namespace pelrin::cli
