#pragma once

// The hand-over between a job's (or an undo's) workers and the thread that started it: a worker
// hands a call (a question, the rows of a folder) to that thread and waits until it was made; that
// thread makes the calls as they come, with no lock held while a call runs, and waits between
// them where its EventWaiter says. See docs/threads.md.

#include "engine/walk/eventwaiter.h"
#include "util/briefmutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pelrin {

// What a worker has counted so far, published for the job's thread to show.
struct WorkerCounts {
    std::atomic<int> examined{0};
    std::atomic<int> renamed{0};
};

// Calls that workers hand to the job's thread. Run waits until the job's thread has made the
// call; Serve makes the calls as they come until every worker has ended. No lock is held while a
// call is made, so a question that waits for a person holds up only the worker that asked it.
class FaceCalls {
public:
    // How long the job's thread waits for a call before its tick runs again.
    static constexpr std::chrono::milliseconds kTick{50};

    // waiter, when not null, is where the job's thread waits between calls (a window's event
    // loop); a call handed over and a worker's end wake it.
    explicit FaceCalls(EventWaiter* waiter = nullptr) : m_waiter(waiter) {}

    void Run(const std::function<void()>& call);
    // Makes the calls handed over until ended() workers equal workers; tick runs between calls
    // and at least every kTick, with no lock held.
    void Serve(int workers, const std::function<void()>& tick);
    void WorkerEnded();
    // Held for a few microseconds by whoever uses the job's shared outputs and counts: the job's
    // thread while it shows the counts, a worker while it writes its results lines there. Never
    // held across a question.
    BriefMutex& FacesLock() { return m_faces; }
    // A question is open on the job's thread: workers keep their lines for the shared outputs
    // (Asking(), under the faces lock) until EndQuestion, so that nothing is written into it.
    void BeginQuestion();
    void EndQuestion();
    bool Asking() const { return m_asking; }
    // Waits, with the faces lock held by faces, until the open question was answered.
    void WaitForAnswer(std::unique_lock<BriefMutex>& faces);

private:
    struct Call {
        const std::function<void()>* call;
        bool done = false;
    };
    // Waits for a call or a worker's end, for at most kTick; lock holds m_mutex on entry and
    // on return.
    void AwaitCall(std::unique_lock<std::mutex>& lock);
    void WakeServer();

    EventWaiter* const m_waiter;
    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_made;
    std::deque<Call*> m_calls;
    int m_ended = 0;
    BriefMutex m_faces;
    bool m_asking = false;                    // guarded by m_faces
    std::condition_variable_any m_answered;   // m_asking became false
};

} // namespace pelrin
