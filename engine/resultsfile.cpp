#include "engine/resultsfile.h"

#include "platform/os/fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

// Room reserved at a time: a few thousand lines, so that fallocate is called rarely.
constexpr unsigned long long kReserveChunk = 1 << 20;

// The largest size a file of this process may have.
unsigned long long FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ~0ull;
    return limit.rlim_cur;
}

} // namespace

bool ResultsOutput::Fail(int error)
{
    if (m_error.empty())
        m_error = std::strerror(error);
    return false;
}

ResultsFile::~ResultsFile()
{
    Close(nullptr);
}

bool ResultsFile::Create(const std::string& dir, std::string* reason)
{
    std::string path = dir;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append("results.txt");
    return CreateAt(path, reason);
}

bool ResultsFile::CreateAt(const std::string& path, std::string* reason)
{
    Close(nullptr);
    m_path = path;
    m_inUse = false;
    m_canReserve = true;
    m_written = 0;
    m_reserved = 0;
    m_pending.clear();
    m_error.clear();
    if (path.find('\0') != std::string::npos)
        return FailWith(EINVAL, reason);

    // Not truncated on open: the old file stays as it was until this job holds the lock. Opened
    // without blocking, so that a FIFO without a reader in its place fails (ENXIO) instead of
    // hanging the job before it starts; the writes then block as usual.
    FdHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd)
        return FailWith(errno, reason);
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags < 0 ||
                                                      ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FailWith(errno, reason);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        m_inUse = error == EWOULDBLOCK;
        return FailWith(error, reason);
    }
    // Only a regular file is emptied and has room reserved; a device or a pipe is written as is.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return FailWith(errno, reason);
    m_canReserve = S_ISREG(st.st_mode);
    if (m_canReserve && ::ftruncate(fd.get(), 0) != 0)
        return FailWith(errno, reason);
    m_fd = std::move(fd);
    return true;
}

bool ResultsFile::Reserve(std::size_t bytes)
{
    if (!m_fd || Failed())
        return false;
    const unsigned long long needed = m_written + m_pending.size() + bytes;
    if (needed <= m_reserved)
        return true;

    // The size limit is checked here because fallocate past the end keeps the size as it is and
    // so does not meet the limit itself.
    const unsigned long long limit = FileSizeLimit();
    if (needed > limit)
        return Fail(EFBIG);
    if (!m_canReserve)
        return true;

    const unsigned long long want = std::min(limit, needed + kReserveChunk);
    for (const unsigned long long end : {want, needed}) {
        if (::fallocate(m_fd.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_reserved),
                        static_cast<off_t>(end - m_reserved)) == 0) {
            m_reserved = end;
            return true;
        }
        const int error = errno;
        if (error == EOPNOTSUPP || error == ENOSYS) {
            // FIXME: without fallocate a full disk is only seen when the line after a rename
            // can't be written, so that one rename may lack its line.
            m_canReserve = false;
            return true;
        }
        if (error != ENOSPC && error != EINTR)
            return Fail(error);
    }
    return Fail(ENOSPC);
}

bool ResultsFile::Commit()
{
    // After a failed reservation the lines already formatted are still written if they can be.
    if (!m_fd)
        return false;
    if (m_pending.empty())
        return true;
    const int error = WriteAll(m_fd.get(), m_pending.data(), m_pending.size());
    if (error != 0)
        return Fail(error);
    m_written += m_pending.size();
    m_pending.clear();
    return !Failed();
}

bool ResultsFile::Close(std::string* reason)
{
    if (!m_fd)
        return true;
    Commit();
    // Truncating to the written size gives back the blocks reserved past the end.
    if (m_reserved > m_written && ::ftruncate(m_fd.get(), static_cast<off_t>(m_written)) != 0 &&
        !Failed())
        Fail(errno);
    // The lines are on the disk before the job says it is done: they survive a power cut too.
    if (const int error = FlushToDisk(m_fd.get()); error != 0 && !Failed())
        Fail(error);
    if (m_fd.reset() != 0 && !Failed())
        Fail(errno);
    if (Failed()) {
        if (reason)
            *reason = m_error;
        return false;
    }
    return true;
}

} // namespace pelrin
