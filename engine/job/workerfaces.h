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

// The listener's rows kept at most before they are handed over, so that a huge folder's rows don't
// pile up in memory.
constexpr std::size_t kMostKeptRows = 256;

// What a worker keeps for the listener until it hands it over: its rows and the folders that could
// not be searched, in the order they came.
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

// The most a worker keeps of its lines while a question is open; then it waits for the answer.
constexpr std::size_t kMostHeldBytes = 1024 * 1024;

// A worker's faces: it stands for the job's question, listener and results output in the worker.
// The question and the listener's rows are handed to the job's thread (the window's listener and
// question live there). The results lines go from the worker itself: to an output of its own
// (ResultsOutput::ForWorker) that writes beside the others' without waiting for them, or where the
// job's output has none, to the job's output under the faces lock, which the job's thread holds
// for its own calls.
class WorkerFaces final : public ConflictQuestion, public OutcomeListener, public ResultsOutput {
public:
    WorkerFaces(FaceCalls& calls, ConflictQuestion& question, OutcomeListener* listener,
                ResultsOutput* output, std::function<void()> showNow)
        : m_calls(calls),
          m_question(question),
          m_waits(question.WaitsForUser()),
          m_listener(listener && listener->WantsRows() ? listener : nullptr),
          m_output(output),
          m_own(output ? output->ForWorker() : nullptr),
          m_showNow(std::move(showNow))
    {
    }

    // ConflictQuestion
    void Ask(JobState& state) override
    {
        m_calls.Run([&] {
            Replay();
            if (m_waits)
                m_showNow();
            m_calls.BeginQuestion();
            m_question.Ask(state);
            m_calls.EndQuestion();
        });
    }
    bool WaitsForUser() const override { return m_waits; }

    // OutcomeListener
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override
    {
        if (!m_listener)
            return;
        m_events.push_back({FaceEvent::kExamined, outcome, std::string(dir), std::string(name),
                            std::string(newName), std::string(reason)});
        if (m_events.size() >= kMostKeptRows)
            HandOverKept();
    }
    void NotSearched(std::string_view dir, std::string_view reason) override
    {
        if (!m_listener)
            return;
        m_events.push_back({FaceEvent::kNotSearched, Outcome::kKept, std::string(dir), {}, {},
                            std::string(reason)});
    }

    // ResultsOutput
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override
    {
        if (m_own) {
            m_own->AddLine(kind, name, newName, reason);
            return;
        }
        if (!m_output)
            return;
        std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
        if (!m_calls.Asking() && m_held.empty()) {
            m_output->AddLine(kind, name, newName, reason);
            return;
        }
        // A question is open (or lines held during one are not yet written): the line waits in
        // the worker, behind the ones before it.
        m_heldBytes += name.size() + newName.size() + reason.size();
        m_held.push_back({kind, std::string(name), std::string(newName), std::string(reason)});
        if (m_heldBytes >= kMostHeldBytes)
            m_calls.WaitForAnswer(lock);
        if (!m_calls.Asking())
            WriteHeld();
    }
    bool Reserve(std::size_t bytes) override
    {
        return Direct([&](ResultsOutput& out) { return out.Reserve(bytes); });
    }
    bool Commit() override
    {
        return Direct([](ResultsOutput& out) { return out.Commit(); });
    }
    bool Flush() override
    {
        return Direct([](ResultsOutput& out) { return out.Flush(); }, true);
    }

    // Hands over what is kept (at the end of a folder).
    void HandOverKept()
    {
        if (!m_events.empty())
            m_calls.Run([&] { Replay(); });
    }

private:
    // Makes call on the worker's own output, or on the job's under the faces lock. While a
    // question is open the job's output is left alone, and the worker's lines wait for the answer
    // (the worker's last flush waits for it too).
    template <typename Call>
    bool Direct(const Call& call, bool last = false)
    {
        if (!m_output)
            return true;
        bool ok = true;
        if (m_own) {
            ok = call(*m_own);
        } else {
            std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
            if (last && m_calls.Asking())
                m_calls.WaitForAnswer(lock);
            if (!m_calls.Asking()) {
                WriteHeld();
                ok = call(*m_output);
            }
        }
        if (!ok && m_error.empty())
            m_error = m_own ? m_own->Error() : m_output->Error();
        return ok;
    }

    // Hands the lines held during a question to the job's output; under the faces lock.
    void WriteHeld()
    {
        for (const HeldLine& line : m_held)
            m_output->AddLine(line.kind, line.name, line.newName, line.reason);
        m_held.clear();
        m_heldBytes = 0;
    }

    // On the job's thread.
    void Replay()
    {
        for (const FaceEvent& e : m_events) {
            if (e.kind == FaceEvent::kExamined && m_listener)
                m_listener->Examined(e.dir, e.name, e.newName, e.outcome, e.reason);
            else if (e.kind == FaceEvent::kNotSearched && m_listener)
                m_listener->NotSearched(e.dir, e.reason);
        }
        m_events.clear();
    }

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
