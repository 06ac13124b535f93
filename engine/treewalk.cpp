// The walk over a directory tree: depth first, pre-order, each listing streamed as the file system
// delivers it, every directory opened relative to the one above it.

#include "engine/renamer.h"

#include "engine/resultsoutput.h"
#include "platform/os/dirlisting.h"
#include "util/linkedlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

// The names of the subdirectories that one level has entered, released on every way out.
struct LevelList {
    char* head = nullptr;
    char* tail = nullptr;

    LevelList() = default;
    LevelList(const LevelList&) = delete;
    LevelList& operator=(const LevelList&) = delete;
    ~LevelList() { FreeLinkedList(&head, &tail); }
};

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What an entry is for the walk.
enum class EntryKind { kFile, kDirectory, kPassOver };

// A directory to enter, a file, or something to pass over: a symbolic link to a directory, which
// is neither walked (a link to an ancestor would never end) nor renamed (it stands for a
// directory), or an entry that vanished. A symbolic link to a file, and a dangling one, is a file.
EntryKind KindOf(int dirfd, const char* name, unsigned char type)
{
    if (type == DT_DIR)
        return EntryKind::kDirectory;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return EntryKind::kFile;

    struct stat st;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::kPassOver;
        if (S_ISDIR(st.st_mode))
            return EntryKind::kDirectory;
        if (!S_ISLNK(st.st_mode))
            return EntryKind::kFile;
    }
    if (::fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
        return EntryKind::kPassOver;
    return EntryKind::kFile;
}

} // namespace

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool Renamer::ScanDirectoryTree(const std::string& szPath)
{
    RaiseOpenFileLimit();
    // An empty top directory is what is left of "/" once its trailing slashes are stripped.
    m_dirPath = szPath.empty() ? "/" : szPath;
    const std::string top = m_dirPath;
    const bool walked = WalkLevel(AT_FDCWD, top.c_str(), true);
    ShowCounts(true);
    if (m_state.fo && !m_state.fo->Flush() && !Stopped())
        Stop(m_state.fo->Error());
    return walked && !Stopped();
}

bool Renamer::WalkLevel(int parentFd, const char* name, bool top)
{
    // The top directory may itself be reached through a symbolic link; the levels below are
    // entered only through real directories.
    const std::unique_ptr<DirectoryListing> listing = m_directories.Open(parentFd, name, top);
    if (!listing) {
        WriteNotSearched(std::strerror(errno));
        return true;
    }
    const int fd = listing->Fd();
    // The device is needed for the journal's records and to know the file passed over.
    if (m_recorder || m_passOver.known) {
        struct stat st;
        m_device = ::fstat(fd, &st) == 0 ? st.st_dev : 0;
    }
    const dev_t device = m_device;
    m_target.EnterDirectory(fd);
    ShowCounts(false);

    LevelList entered;
    bool walked = true;
    ListedEntry entry;
    while (listing->Next(&entry)) {
        if (IsDotOrDotDot(entry.name))
            continue;
        const EntryKind kind = KindOf(fd, entry.name, entry.type);
        if (kind == EntryKind::kPassOver)
            continue;
        if (kind == EntryKind::kDirectory) {
            if (!AddToLinkedList(&entered.head, &entered.tail, entry.name)) {
                walked = false;
                break;
            }
            const std::size_t length = m_dirPath.size();
            if (m_dirPath.back() != '/')
                m_dirPath.push_back('/');
            m_dirPath.append(entry.name);
            walked = WalkLevel(fd, entry.name, false);
            m_dirPath.resize(length);
            m_device = device;
            if (!walked)
                break;
            continue;
        }
        m_fileSeen = true;
        if (!HaveFileAt(fd, entry.name, entry.ino)) {
            walked = false;
            break;
        }
        ShowCounts(false);
    }
    if (walked && listing->Error() != 0)
        WriteNotSearched(std::strerror(listing->Error()));
    m_target.LeaveDirectory();
    return walked;
}

void Renamer::ShowCounts(bool force)
{
    // A tree without files leaves the status lines as they were.
    if (m_fileSeen)
        m_counts.Show(force);
}

} // namespace pelrin
