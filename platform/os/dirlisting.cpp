#include "platform/os/dirlisting.h"

#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>

namespace pelrin {

namespace {

class SystemListing final : public DirectoryListing {
public:
    explicit SystemListing(DirHandle dir) : m_dir(std::move(dir)) {}

    bool Next(ListedEntry* entry) override
    {
        errno = 0;
        const dirent* found = ::readdir(m_dir.get());
        if (!found) {
            m_error = errno;
            return false;
        }
        entry->name = found->d_name;
        entry->type = found->d_type;
        entry->ino = found->d_ino;
        return true;
    }

    int Error() const override { return m_error; }
    int Fd() const override { return ::dirfd(m_dir.get()); }

private:
    DirHandle m_dir;
    int m_error = 0;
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
        DirHandle dir(::fdopendir(fd.get()));
        if (!dir)
            return nullptr;
        fd.release();   // the DIR owns the descriptor now
        return std::make_unique<SystemListing>(std::move(dir));
    }
};

} // namespace

DirectorySource& SystemDirectories()
{
    static SystemSource source;
    return source;
}

} // namespace pelrin
