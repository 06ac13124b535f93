#include "engine/walk/facecalls.h"

namespace pelrin {

void FaceCalls::Run(const std::function<void()>& call)
{
    Call handed{&call};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_calls.push_back(&handed);
    m_handed.notify_one();
    lock.unlock();
    WakeServer();
    lock.lock();
    m_made.wait(lock, [&] { return handed.done; });
}

void FaceCalls::WakeServer()
{
    if (m_waiter)
        m_waiter->Wake();
}

void FaceCalls::AwaitCall(std::unique_lock<std::mutex>& lock)
{
    if (m_waiter) {
        // A wake made between the look at the calls and this wait is kept by the waiter, so no
        // call is missed.
        lock.unlock();
        const bool waited = m_waiter->AwaitEvents(kTick);
        lock.lock();
        if (waited)
            return;
    }
    m_handed.wait_for(lock, kTick);
}

void FaceCalls::Serve(int workers, const std::function<void()>& tick)
{
    // No lock is held while a call or the tick is made: a call may be a question that waits for
    // a person, and the tick may let a window handle its events.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_calls.empty()) {
            Call* next = m_calls.front();
            m_calls.pop_front();
            lock.unlock();
            (*next->call)();
            tick();
            lock.lock();
            next->done = true;
            m_made.notify_all();
            continue;
        }
        if (m_ended == workers)
            return;
        AwaitCall(lock);
        lock.unlock();
        tick();
        lock.lock();
    }
}

void FaceCalls::BeginQuestion()
{
    const std::lock_guard<BriefMutex> faces(m_faces);
    m_asking = true;
}

void FaceCalls::EndQuestion()
{
    {
        const std::lock_guard<BriefMutex> faces(m_faces);
        m_asking = false;
    }
    m_answered.notify_all();
}

void FaceCalls::WaitForAnswer(std::unique_lock<BriefMutex>& faces)
{
    m_answered.wait(faces, [&] { return !m_asking; });
}

void FaceCalls::WorkerEnded()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_ended;
        m_handed.notify_one();
    }
    WakeServer();
}

} // namespace pelrin
