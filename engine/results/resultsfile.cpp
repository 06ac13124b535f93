#include "engine/results/resultsfile.h"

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
    // A worker's writer leaves the file to the job's; its lines are flushed by the worker.
    if (!m_worker)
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
    m_file = std::make_shared<OpenFile>();
    m_path = path;
    m_inUse = false;
    m_promised = 0;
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
    m_file->canReserve = S_ISREG(st.st_mode);
    if (m_file->canReserve && ::ftruncate(fd.get(), 0) != 0)
        return FailWith(errno, reason);
    // No room can be reserved on a device: one that refuses every write (such as /dev/full, which
    // refuses a write of no bytes too) is refused now, before anything is renamed, and not after
    // the first rename, which would then lack its line.
    if (!m_file->canReserve && ::write(fd.get(), "", 0) < 0)
        return FailWith(errno, reason);
    m_file->fd = std::move(fd);
    return true;
}

std::unique_ptr<ResultsOutput> ResultsFile::ForWorker()
{
    if (!IsOpen())
        return nullptr;
    return std::unique_ptr<ResultsOutput>(new ResultsFile(m_file));
}

bool ResultsFile::FailShared(int error)
{
    Fail(error);
    if (m_file->error.empty())
        m_file->error = m_error;
    return false;
}

bool ResultsFile::Reserve(std::size_t bytes)
{
    if (!IsOpen() || Failed())
        return false;
    // What this writer may write before its next reservation: its pending lines and the coming
    // one. The others' promises stand beside it.
    const unsigned long long want = m_pending.size() + bytes;
    const std::lock_guard<std::mutex> lock(m_file->mutex);
    if (want > m_promised) {
        m_file->promised += want - m_promised;
        m_promised = want;
    }
    const unsigned long long needed = m_file->written + m_file->promised;
    return needed <= m_file->reserved || ReserveUpTo(needed);
}

bool ResultsFile::ReserveUpTo(unsigned long long needed)
{
    OpenFile& file = *m_file;
    // The size limit is checked here because fallocate past the end keeps the size as it is and
    // so does not meet the limit itself.
    const unsigned long long limit = FileSizeLimit();
    if (needed > limit)
        return FailShared(EFBIG);
    if (!file.canReserve)
        return true;

    const unsigned long long want = std::min(limit, needed + kReserveChunk);
    for (const unsigned long long end : {want, needed}) {
        if (::fallocate(file.fd.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(file.reserved),
                        static_cast<off_t>(end - file.reserved)) == 0) {
            file.reserved = end;
            return true;
        }
        const int error = errno;
        if (error == EOPNOTSUPP || error == ENOSYS) {
            // FIXME: without fallocate a full disk is only seen when the line after a rename
            // can't be written, so that one rename may lack its line.
            file.canReserve = false;
            return true;
        }
        if (error != ENOSPC && error != EINTR)
            return FailShared(error);
    }
    return FailShared(ENOSPC);
}

bool ResultsFile::Commit()
{
    // After a failed reservation the lines already formatted are still written if they can be.
    if (!IsOpen())
        return false;
    if (m_pending.empty())
        return true;
    // One write at the file's end: the kernel moves the end under its own lock, so the lines of
    // writers on other threads come before or after these, never among them.
    const int error = WriteAll(m_file->fd.get(), m_pending.data(), m_pending.size());
    const std::lock_guard<std::mutex> lock(m_file->mutex);
    if (error != 0)
        return FailShared(error);
    const unsigned long long size = m_pending.size();
    m_file->written += size;
    const unsigned long long kept = std::min(size, m_promised);
    m_file->promised -= kept;
    m_promised -= kept;
    m_pending.clear();
    return !Failed();
}

bool ResultsFile::Flush()
{
    if (!m_worker && IsOpen() && m_error.empty()) {
        // A worker's failure is the job's file's too: the job flushes once its workers have ended.
        const std::lock_guard<std::mutex> lock(m_file->mutex);
        m_error = m_file->error;
    }
    return Commit();
}

bool ResultsFile::Close(std::string* reason)
{
    if (!IsOpen())
        return true;
    // A worker's writer only writes what it holds: the file is the job's to close.
    if (m_worker)
        return Commit();
    Flush();
    OpenFile& file = *m_file;
    // Truncating to the written size gives back the blocks reserved past the end.
    if (file.reserved > file.written &&
        ::ftruncate(file.fd.get(), static_cast<off_t>(file.written)) != 0 && !Failed())
        Fail(errno);
    // The lines are on the disk before the job says it is done: they survive a power cut too.
    if (const int error = FlushToDisk(file.fd.get()); error != 0 && !Failed())
        Fail(error);
    if (file.fd.reset() != 0 && !Failed())
        Fail(errno);
    if (Failed()) {
        if (reason)
            *reason = m_error;
        return false;
    }
    return true;
}

} // namespace pelrin
