#pragma once

// BriefMutex: a mutex for a lock that a few threads hold for a few microseconds at a time (a write
// of one line, one journal record). It tries for a while before it sleeps: on such a lock a sleep
// and the wake-up that ends it cost more than the wait, most of all in a virtual machine.

#include <mutex>

namespace pelrin {

class BriefMutex {
public:
    void lock()
    {
        for (int i = 0; i < kTries; ++i) {
            if (m_mutex.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    // About the time of a line's write before the thread sleeps.
    static constexpr int kTries = 200;
    std::mutex m_mutex;
};

} // namespace pelrin
