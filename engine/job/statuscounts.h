#pragma once

// The two status lines of a job or an undo: "Files found\nincluding rechecks = N" and
// "Files renamed = M" from the job state's counts for a job, "Files examined = N" and
// "Files renamed back = M" for an undo. The texts are formatted and handed to the lines
// only when the counts changed and the screen can show them: at most every 100 ms, or at once when
// forced (before a question, at the end).

#include "engine/job/jobstate.h"

#include <chrono>
#include <string>

namespace pelrin {

// The words in front of the two counts.
struct StatusLabels {
    const char* examined;
    const char* renamed;
};
inline constexpr StatusLabels kJobLabels{"Files found\nincluding rechecks = ", "Files renamed = "};
inline constexpr StatusLabels kUndoLabels{"Files examined = ", "Files renamed back = "};

class StatusCounts {
public:
    explicit StatusCounts(JobState& state, StatusLabels labels = kJobLabels)
        : m_state(state), m_labels(labels)
    {
    }

    void Show(bool force);

private:
    JobState& m_state;
    StatusLabels m_labels;
    std::chrono::steady_clock::time_point m_next{};
    int m_shownExamined = -1;
    int m_shownRenamed = -1;
    std::string m_text1;   // reused from show to show
    std::string m_text2;
};

} // namespace pelrin
