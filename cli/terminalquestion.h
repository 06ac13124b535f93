#pragma once

// The name-conflict question on a terminal: the dialog's two texts, then
//   [p]rovide a name, [s]kip, e[x]it
// on standard error, the answer read from standard input. A provided name passes the dialog's
// checks (a usable name, not taken in the file's directory). "Exit" answers skip to this question
// and every later one, and the job runs to its end.

#include "engine/jobstate.h"

#include <string>

namespace pelrin::cli {

class Progress;

class TerminalQuestion final : public ConflictQuestion {
public:
    TerminalQuestion(int in, int out, Progress* progress) : m_in(in), m_out(out), m_progress(progress) {}
    void Ask(JobState& state) override;

    bool ExitChosen() const { return m_exit; }

private:
    // Reads one line without its line ending; false at the end of the input.
    bool ReadLine(std::string* line);
    void Say(const std::string& text);

    int m_in;
    int m_out;
    Progress* m_progress;
    bool m_exit = false;
};

} // namespace pelrin::cli
