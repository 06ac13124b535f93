#include "cli/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace pelrin::cli {

namespace {

// What the handlers share with the program: written only while one StopSignals lives, read by the
// handler. Each is lock-free, as a signal handler may touch nothing else.
std::atomic<JobStop*> g_stop{nullptr};
std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_received{0};
std::atomic<long long> g_lastInterrupt{0};   // CLOCK_MONOTONIC of the last SIGINT, in ns

static_assert(std::atomic<JobStop*>::is_always_lock_free && std::atomic<long long>::is_always_lock_free);

constexpr long long kSecondInterruptNs = 2'000'000'000;
constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

long long MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);   // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A second Ctrl+C soon after the first: the program ends at once, by the signal, as a shell
// expects of a program killed by Ctrl+C.
void EndNow(int signal)
{
    ::signal(signal, SIG_DFL);
    // The handler runs with the signal blocked: let it through, so that it ends the program.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGINT) {
        const long long now = MonotonicNs();
        const long long last = g_lastInterrupt.exchange(now);
        if (last != 0 && now - last < kSecondInterruptNs)
            EndNow(signal);
    }
    int none = 0;
    if (g_received.compare_exchange_strong(none, signal)) {
        // Said once, so that a person who pressed Ctrl+C knows it was heard.
        static constexpr char kInterrupted[] =
            "\npelrin-cli: stopping after the files in hand (Ctrl+C again ends at once)\n";
        static constexpr char kTerminated[] = "\npelrin-cli: stopping after the files in hand\n";
        const bool interrupt = signal == SIGINT;
        [[maybe_unused]] const ssize_t said =
            ::write(STDERR_FILENO, interrupt ? kInterrupted : kTerminated,
                    interrupt ? sizeof kInterrupted - 1 : sizeof kTerminated - 1);
    }
    if (JobStop* stop = g_stop.load())
        stop->Request(signal == SIGINT ? StopCause::kUser : StopCause::kExit);
    if (const int fd = g_wakeFd.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(JobStop& stop)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_read.reset(fds[0]);
        m_write.reset(fds[1]);
    }
    g_received.store(0);
    g_lastInterrupt.store(0);
    g_wakeFd.store(m_write ? m_write.get() : -1);
    g_stop.store(&stop);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read that waits on the terminal ends with EINTR.
    action.sa_flags = 0;
    for (const int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals()
{
    for (const int signal : kStopSignals)
        ::signal(signal, SIG_DFL);
    g_stop.store(nullptr);
    g_wakeFd.store(-1);
}

int StopSignals::Received()
{
    return g_received.load();
}

int StopSignals::ExitStatus()
{
    const int signal = g_received.load();
    return signal == 0 ? 0 : 128 + signal;
}

} // namespace pelrin::cli
