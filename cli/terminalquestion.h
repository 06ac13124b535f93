#pragma once

// The name-conflict question on a terminal: the dialog's two texts, then
//   [p]rovide name, [s]kip renaming, skip [a]ll remaining questions, e[x]it (stop the job)
// on standard error, the answer read from standard input. A provided name passes the dialog's
// checks (a usable name, not taken in the file's directory). "Skip all" answers skip to this
// question and every later one, and the job runs to its end; "Exit" stops the job as Ctrl+C does,
// after this file. A stop signal while the question waits ends it as "Exit" does.

#include "engine/job/jobstate.h"
#include "engine/stop/jobstop.h"

#include <string>

namespace pelrin::cli {

class Progress;

class TerminalQuestion final : public ConflictQuestion {
public:
    // wakeFd: readable once a stop signal came (StopSignals::WakeFd), or -1.
    TerminalQuestion(int in, int out, Progress* progress, JobStop& stop, int wakeFd = -1)
        : m_in(in), m_out(out), m_progress(progress), m_stop(stop), m_wakeFd(wakeFd)
    {
    }
    void Ask(JobState& state) override;

    // True once "skip all" was answered, or the input ended: later files are skipped unasked.
    bool SkipAllChosen() const { return m_skipAll; }

private:
    // Reads one line without its line ending; false at the end of the input.
    bool ReadLine(std::string* line);
    void Say(const std::string& text);

    int m_in;
    int m_out;
    // Reads one answer; false when the input ended (this file and every later one are then
    // skipped) or a stop came.
    bool ReadAnswer(std::string* line);
    // Reads the answer word; false when the input ended or a stop came.
    bool ReadChoice(std::string* choice);
    bool ProvideName(JobState& state, const std::string& prompt);

    Progress* m_progress;
    JobStop& m_stop;
    int m_wakeFd;
    bool m_skipAll = false;
};

} // namespace pelrin::cli
