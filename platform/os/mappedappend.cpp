#include "platform/os/mappedappend.h"

#include "platform/os/fileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelrin {

namespace {

// The file grows by its own length at a time, from 1 MiB up to steps of 64 MiB: a job of 100,000
// renames extends it a handful of times.
constexpr std::size_t kFirstStep = std::size_t{1} << 20;
constexpr std::size_t kLargestStep = std::size_t{64} << 20;

// The largest size a file of this process may have. fallocate past it would raise SIGXFSZ.
std::size_t FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ~std::size_t{0};
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace

MappedAppend::~MappedAppend()
{
    Close();
}

int MappedAppend::Open(int fd)
{
    Close();
    m_fd = fd;
    m_used = 0;
    m_error = 0;
    m_writes = false;
    const int error = Grow(0);
    if (error == EOPNOTSUPP || error == ENOSYS || error == ENODEV) {
        // No allocation ahead or no shared mapping here: one write() per append.
        m_writes = true;
        m_error = 0;
        return 0;
    }
    if (error != 0)
        m_fd = -1;
    return error;
}

int MappedAppend::Grow(std::size_t needed)
{
    const std::size_t limit = FileSizeLimit();
    if (needed > limit)
        return EFBIG;
    const std::size_t step = std::clamp(m_mapped, kFirstStep, kLargestStep);
    std::size_t want = std::min(limit, std::max(needed, m_mapped + step));
    // On a nearly full disk the large step may not fit where the bytes needed still do.
    for (const std::size_t size : {want, needed}) {
        if (size <= m_mapped)
            continue;
        int error = 0;
        while (::fallocate(m_fd, 0, static_cast<off_t>(m_mapped),
                           static_cast<off_t>(size - m_mapped)) != 0) {
            error = errno;
            if (error != EINTR)
                break;
            error = 0;
        }
        if (error == ENOSPC && size != needed)
            continue;
        if (error != 0)
            return error;
        void* map = m_map ? ::mremap(m_map, m_mapped, size, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (map == MAP_FAILED) {
            error = errno;
            // The allocation is given back; the content stays as it was.
            const int cut = ::ftruncate(m_fd, static_cast<off_t>(m_mapped));
            static_cast<void>(cut);
            return error;
        }
        m_map = static_cast<char*>(map);
        m_mapped = size;
        return 0;
    }
    return ENOSPC;
}

char* MappedAppend::Room(std::size_t bytes)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return nullptr;
    }
    if (m_writes) {
        m_buffer.resize(bytes);
        return m_buffer.data();
    }
    if (m_used + bytes > m_mapped) {
        if (const int error = Grow(m_used + bytes); error != 0) {
            m_error = error;
            return nullptr;
        }
    }
    return m_map + m_used;
}

bool MappedAppend::Commit(std::size_t bytes)
{
    if (m_writes) {
        // Past the file-size limit a write is refused; SIGXFSZ is ignored by the programs.
        if (const int error = WriteAll(m_fd, m_buffer.data(), bytes); error != 0) {
            m_error = error;
            return false;
        }
    }
    m_used += bytes;
    return true;
}

int MappedAppend::Close()
{
    if (m_fd < 0)
        return 0;
    int error = 0;
    if (m_map) {
        if (::munmap(m_map, m_mapped) != 0)
            error = errno;
        m_map = nullptr;
        if (::ftruncate(m_fd, static_cast<off_t>(m_used)) != 0 && error == 0)
            error = errno;
    }
    m_mapped = 0;
    m_fd = -1;
    return error;
}

} // namespace pelrin
