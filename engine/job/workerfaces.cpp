/*
 * Lets a folder worker stand in for the job's conflict question, outcome listener and results
 * output. Listener rows are queued in m_events and replayed on the job's thread through
 * FaceCalls::Run: every 256 rows, at HandOverKept, or just before a question. Results lines go to
 * the worker's own output when the job's output gives one. Otherwise they go to the job's output
 * under the faces lock, held back while a question is open and then written in their order.
 */
#include "engine/job/workerfaces.h"

#include <mutex>
#include <utility>

namespace pelrin {

WorkerFaces::WorkerFaces(FaceCalls& calls, ConflictQuestion& question, OutcomeListener* listener,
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

void WorkerFaces::Ask(JobState& state)
{
    m_calls.Run([&] {
        // The queued rows are replayed first, so the listener gets them before the question that
        // follows them.
        Replay();
        if (m_waits)
            m_showNow();
        m_calls.BeginQuestion();
        m_question.Ask(state);
        m_calls.EndQuestion();
    });
}

void WorkerFaces::Examined(std::string_view dir, std::string_view name,
                           std::string_view newName, Outcome outcome, std::string_view reason)
{
    if (!m_listener)
        return;
    m_events.push_back({FaceEvent::kExamined, outcome, std::string(dir), std::string(name),
                        std::string(newName), std::string(reason)});
    // Only Examined checks the limit; NotSearched events wait for the next hand-over.
    if (m_events.size() >= kMostKeptRows)
        HandOverKept();
}

void WorkerFaces::NotSearched(std::string_view dir, std::string_view reason)
{
    if (!m_listener)
        return;
    m_events.push_back({FaceEvent::kNotSearched, Outcome::kKept, std::string(dir), {}, {},
                        std::string(reason)});
}

void WorkerFaces::AddLine(LineKind kind, std::string_view name, std::string_view newName,
             std::string_view reason)
{
    if (m_own) {
        m_own->AddLine(kind, name, newName, reason);
        return;
    }
    if (!m_output)
        return;
    std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
    // A line goes straight out only when nothing is held, so it never overtakes lines kept during
    // an earlier question.
    if (!m_calls.Asking() && m_held.empty()) {
        m_output->AddLine(kind, name, newName, reason);
        return;
    }
    // A question is open (or lines held during one are not yet written): the line waits in
    // the worker, behind the ones before it.
    m_heldBytes += name.size() + newName.size() + reason.size();
    m_held.push_back({kind, std::string(name), std::string(newName), std::string(reason)});
    // Once the held names and reasons reach 1 MiB, the worker blocks on the lock until the answer.
    // If the question is then closed, everything held is written at once.
    if (m_heldBytes >= kMostHeldBytes)
        m_calls.WaitForAnswer(lock);
    if (!m_calls.Asking())
        WriteHeld();
}

bool WorkerFaces::Reserve(std::size_t bytes)
{
    return Direct([&](ResultsOutput& out) { return out.Reserve(bytes); });
}

bool WorkerFaces::Commit()
{
    return Direct([](ResultsOutput& out) { return out.Commit(); });
}

bool WorkerFaces::Flush()
{
    return Direct([](ResultsOutput& out) { return out.Flush(); }, true);
}

void WorkerFaces::HandOverKept()
{
    if (!m_events.empty())
        m_calls.Run([&] { Replay(); });
}

template <typename Call>
bool WorkerFaces::Direct(const Call& call, bool last)
{
    if (!m_output)
        return true;
    bool ok = true;
    if (m_own) {
        ok = call(*m_own);
    } else {
        std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
        // Only Flush waits for the answer. Reserve and Commit during a question skip the output
        // and return true.
        if (last && m_calls.Asking())
            m_calls.WaitForAnswer(lock);
        if (!m_calls.Asking()) {
            WriteHeld();
            ok = call(*m_output);
        }
    }
    // Only the first failure's error text is kept.
    if (!ok && m_error.empty())
        m_error = m_own ? m_own->Error() : m_output->Error();
    return ok;
}

void WorkerFaces::WriteHeld()
{
    for (const HeldLine& line : m_held)
        m_output->AddLine(line.kind, line.name, line.newName, line.reason);
    m_held.clear();
    m_heldBytes = 0;
}

void WorkerFaces::Replay()
{
    for (const FaceEvent& e : m_events) {
        if (e.kind == FaceEvent::kExamined && m_listener)
            m_listener->Examined(e.dir, e.name, e.newName, e.outcome, e.reason);
        else if (e.kind == FaceEvent::kNotSearched && m_listener)
            m_listener->NotSearched(e.dir, e.reason);
    }
    m_events.clear();
}

} // namespace pelrin
