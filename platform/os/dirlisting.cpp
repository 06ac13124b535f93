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
        const dirent* found = ::readdir(m_dir.get());
        if (!found)
            return false;   // the end, or a read error: either way nothing more comes
        entry->name = found->d_name;
        entry->type = found->d_type;
        return true;
    }

private:
    DirHandle m_dir;
};

class SystemSource final : public DirectorySource {
public:
    std::unique_ptr<DirectoryListing> Open(const std::string& path, bool followSymlink) override
    {
        if (path.find('\0') != std::string::npos)
            return nullptr;
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (!followSymlink)
            flags |= O_NOFOLLOW;
        FdHandle fd(::open(path.c_str(), flags));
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
