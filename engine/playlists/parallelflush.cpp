#include "engine/playlists/parallelflush.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace pelrin {

int FlushFilesInParallel(const std::vector<std::string>& paths, std::vector<bool>* failed)
{
    failed->assign(paths.size(), false);
    // Each thread takes the next file; the results go to slots of their own (vector<bool> packs
    // bits, so each thread writes to a byte of its own and they are copied afterwards).
    std::vector<int> errors(paths.size(), 0);
    std::atomic<std::size_t> next{0};
    auto flush = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            FdHandle fd(::open(paths[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            errors[i] = !fd ? errno : FlushToDisk(fd.get());
        }
    };
    const unsigned count = std::min<std::size_t>(kFlushThreads, paths.size());
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 1; t < count; ++t)
            threads.emplace_back(flush);
        flush();
    }
    int first = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        (*failed)[i] = errors[i] != 0;
        if (first == 0)
            first = errors[i];
    }
    return first;
}

} // namespace pelrin
