#pragma once

// A folder worker's faces: it stands for the job's question, listener and results output in the
// worker. The question and the listener's rows are handed to the job's thread (the window's
// listener and question live there) through FaceCalls. The results lines go from the worker itself:
// to an output of its own (ResultsOutput::ForWorker) that writes beside the others' without
// waiting for them, or where the job's output has none, to the job's output under the faces lock.
// While a question is open, such a worker keeps its lines (up to kMostHeldBytes, then it waits for
// the answer), so that nothing is written into the question on a terminal.

#include "engine/job/jobstate.h"
#include "engine/job/outcome.h"
#include "engine/results/resultsoutput.h"
#include "engine/walk/facecalls.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

class WorkerFaces final : public ConflictQuestion, public OutcomeListener, public ResultsOutput {
public:
    WorkerFaces(FaceCalls& calls, ConflictQuestion& question, OutcomeListener* listener,
                ResultsOutput* output, std::function<void()> showNow);

    // ConflictQuestion
    void Ask(JobState& state) override;
    bool WaitsForUser() const override { return m_waits; }

    // OutcomeListener
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override;
    void NotSearched(std::string_view dir, std::string_view reason) override;

    // ResultsOutput
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    bool Flush() override;

    // Hands over what is kept (at the end of a folder).
    void HandOverKept();

private:
    // The listener's rows kept at most before they are handed over, so that a huge folder's
    // rows don't pile up in memory.
    static constexpr std::size_t kMostKeptRows = 256;

    // What a worker keeps for the listener until it hands it over: its rows and the folders
    // that could not be searched, in the order they came.
    struct FaceEvent {
        enum Kind { kExamined, kNotSearched } kind;
        Outcome outcome = Outcome::kKept;
        std::string dir;
        std::string name;
        std::string newName;
        std::string reason;
    };

    // A results line that a worker keeps while a question is open.
    struct HeldLine {
        LineKind kind;
        std::string name;
        std::string newName;
        std::string reason;
    };

    // The most a worker keeps of its lines while a question is open; then it waits for the
    // answer.
    static constexpr std::size_t kMostHeldBytes = 1024 * 1024;

    // A worker's faces: it stands for the job's question, listener and results output in the worker.
    // The question and the listener's rows are handed to the job's thread (the window's listener and
    // question live there). The results lines go from the worker itself: to an output of its own
    // (ResultsOutput::ForWorker) that writes beside the others' without waiting for them, or where the
    // job's output has none, to the job's output under the faces lock, which the job's thread holds
    // for its own calls.

    // Makes call on the worker's own output, or on the job's under the faces lock. While a
    // question is open the job's output is left alone, and the worker's lines wait for the answer
    // (the worker's last flush waits for it too).
    template <typename Call>
    bool Direct(const Call& call, bool last = false);

    // Hands the lines held during a question to the job's output; under the faces lock.
    void WriteHeld();

    // On the job's thread.
    void Replay();

    FaceCalls& m_calls;
    ConflictQuestion& m_question;
    const bool m_waits;
    OutcomeListener* m_listener;
    ResultsOutput* m_output;
    std::unique_ptr<ResultsOutput> m_own;   // the worker's own output, when the job's gives one
    std::function<void()> m_showNow;
    std::vector<FaceEvent> m_events;
    std::vector<HeldLine> m_held;   // lines that came while a question was open
    std::size_t m_heldBytes = 0;
};


} // namespace pelrin
