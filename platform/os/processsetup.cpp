#include "platform/os/processsetup.h"

#include <malloc.h>
#include <sys/resource.h>

#include <csignal>

namespace pelrin {

void SetUpProcess()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // One allocator arena for every thread: glibc gives each thread that allocates an arena of
    // its own (up to 8 per processor), whose free chunks stay resident. The undo's reader
    // allocates the records that its folder workers free, so each arena grew on its own; at
    // 10^6 records with 4 workers that alone took the undo over 6 MiB (docs/benchmark.md). The
    // threads' small allocations are served by their own caches (tcache) without the lock.
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace pelrin
