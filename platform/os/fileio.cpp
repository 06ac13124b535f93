/*
 * Thin wrappers over POSIX calls that report failure as an errno value, or as false with the
 * system's text. Reads and writes loop until they are done and retry EINTR. MakeDirectories makes
 * each folder along the path in turn. FlushToDisk and SyncDirectory count a file that can't be
 * synced as flushed. A test hook, held in a static, can take FlushToDisk's place.
 */
#include "platform/os/fileio.h"

#include "platform/os/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

bool FailWith(int error, std::string* reason)
{
    if (reason)
        *reason = std::strerror(error);
    return false;
}

int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A short write moves data on and shrinks size: 10 bytes written as 6 and then 4 end the
        // loop.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadAll(int fd, std::string* text)
{
    // The 64 KiB buffer is on the stack; each read appends only the n bytes it returned.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Zero bytes read is the end of the file, so an empty file leaves text unchanged.
        if (n == 0)
            return 0;
        text->append(chunk, static_cast<std::size_t>(n));
    }
}

bool MakeDirectories(const std::string& dir, std::string* reason)
{
    if (dir.empty())
        return FailWith(ENOENT, reason);
    // Starting at 1 avoids an empty first part for a leading slash. For /a/b it makes /a, then
    // /a/b, since npos gives the whole string.
    for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return FailWith(errno, reason);
        if (at == std::string::npos)
            break;
    }
    // EEXIST also hides a file of that name, so stat confirms that dir is a folder.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return FailWith(errno, reason);
    if (!S_ISDIR(st.st_mode))
        return FailWith(ENOTDIR, reason);
    return true;
}

namespace {

std::function<int(int)>& FlushHook()
{
    static std::function<int(int)> hook;
    return hook;
}

} // namespace

void SetFlushToDiskHookForTesting(std::function<int(int fd)> hook)
{
    FlushHook() = std::move(hook);
}

int FlushToDisk(int fd)
{
    if (FlushHook())
        return FlushHook()(fd);
    while (::fdatasync(fd) != 0) {
        // A file (a terminal, a pipe) that can't be synced has nothing to lose in a power cut.
        if (errno == EINVAL || errno == EROFS)
            return 0;
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int SyncDirectory(const std::string& dir)
{
    // The folder is opened read-only, because fsync needs only a descriptor of it.
    FdHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    while (::fsync(fd.get()) != 0) {
        if (errno == EINVAL || errno == EROFS)
            return 0;
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace pelrin
