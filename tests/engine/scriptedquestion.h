#pragma once

// Stand-ins for the window side in engine tests: a conflict question that gives scripted answers
// and records what it was asked, and a status line that records its texts.

#include "engine/job/jobstate.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace pelrin::testing {

struct Answer {
    enum Kind { kProvide, kSkip, kNoAnswer } kind;
    std::string name;   // for kProvide
};

inline Answer Provide(std::string name) { return {Answer::kProvide, std::move(name)}; }
inline Answer Skip() { return {Answer::kSkip, {}}; }
inline Answer NoAnswer() { return {Answer::kNoAnswer, {}}; }

// What the question saw when it was asked.
struct Asked {
    int errorkey;
    std::string globdir, gdrv, gdirc, gext;
    bool changeNameBefore;
};

class ScriptedQuestion : public ConflictQuestion {
public:
    explicit ScriptedQuestion(std::vector<Answer> answers = {})
        : m_answers(answers.begin(), answers.end())
    {
    }

    void Ask(JobState& state) override
    {
        asked.push_back({state.errorkey, state.globdir, state.gdrv, state.gdirc, state.gext,
                         state.ChangeName});
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected question about " << state.globdir;
            state.ChangeName = false;
            return;
        }
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        // "Skip Renaming" and a dialog ended without an answer both leave the name alone and
        // newname as it was; only a provided name writes newname.
        state.ChangeName = answer.kind == Answer::kProvide;
        if (answer.kind == Answer::kProvide)
            state.newname = answer.name;
    }

    std::size_t unused() const { return m_answers.size(); }

    std::vector<Asked> asked;

private:
    std::deque<Answer> m_answers;
};

class RecordingStatusLine : public StatusLine {
public:
    void SetText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

} // namespace pelrin::testing
