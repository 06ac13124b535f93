#include "platform/os/dirlisting.h"

#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>

namespace pelrin {

namespace {

// Reads the directory with getdents64 into a buffer of its own. fdopendir and readdir would do the
// same after an fstat and two fcntl calls per directory, three system calls the walk does not
// need: the directory was opened with O_DIRECTORY and O_CLOEXEC.
class SystemListing final : public DirectoryListing {
public:
    explicit SystemListing(FdHandle fd) : m_fd(std::move(fd)) {}

    bool Next(ListedEntry* entry) override
    {
        if (m_at >= m_filled && !Fill())
            return false;
        return NextDelivered(entry);
    }

    bool NextDelivered(ListedEntry* entry) override
    {
        if (m_at >= m_filled)
            return false;
        const auto* found = reinterpret_cast<const dirent64*>(m_buffer.get() + m_at);
        m_at += found->d_reclen;
        entry->name = found->d_name;
        entry->type = found->d_type;
        entry->ino = static_cast<ino_t>(found->d_ino);
        return true;
    }

    int Error() const override { return m_error; }
    int Fd() const override { return m_fd.get(); }

private:
    // As large as glibc's own buffer of a DIR: a directory of ~50 entries in one call.
    static constexpr std::size_t kBufferSize = 32 * 1024;

    bool Fill()
    {
        if (m_ended)
            return false;
        // Made at the first read and not zeroed: only the pages the system fills are touched.
        if (!m_buffer)
            m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        ssize_t n;
        do {
            n = ::getdents64(m_fd.get(), m_buffer.get(), kBufferSize);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            m_error = n < 0 ? errno : 0;
            m_at = m_filled = 0;
            // A listing read to its end is kept open only for its descriptor (the folders found in
            // it are opened through it, by the folder workers much later): its buffer goes now.
            // Folder workers keep dozens of such listings at once.
            m_buffer.reset();
            m_ended = true;
            return false;
        }
        m_at = 0;
        m_filled = static_cast<std::size_t>(n);
        return true;
    }

    FdHandle m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_at = 0;
    std::size_t m_filled = 0;
    int m_error = 0;
    bool m_ended = false;
};

class SystemSource final : public DirectorySource {
public:
    std::unique_ptr<DirectoryListing> Open(int parentFd, const char* name,
                                           bool followSymlink) override
    {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (!followSymlink)
            flags |= O_NOFOLLOW;
        FdHandle fd(::openat(parentFd, name, flags));
        if (!fd)
            return nullptr;
        return std::make_unique<SystemListing>(std::move(fd));
    }
};

} // namespace

DirectorySource& SystemDirectories()
{
    static SystemSource source;
    return source;
}

} // namespace pelrin
