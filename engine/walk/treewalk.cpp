// The walk over a directory tree (engine/walk/treewalk.h).

#include "engine/walk/treewalk.h"

#include "engine/walk/folderqueue.h"
#include "engine/walk/walkprogress.h"
#include "platform/os/fstraits.h"
#include "util/linkedlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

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

bool TreeWalk::Walk(int parentFd, const char* name, const std::string& path, bool top)
{
    m_place.path = path;
    return WalkLevel(parentFd, name, top);
}

// Opens the level name inside parentFd and enters it: its device and whether its listing gives
// the files' identities are known from here on. Null (with its line) when it can't be listed.
std::shared_ptr<DirectoryListing> TreeWalk::OpenLevel(int parentFd, const char* name, bool top)
{
    // The top directory may itself be reached through a symbolic link; the levels below are
    // entered only through real directories.
    std::shared_ptr<DirectoryListing> listing = m_directories.Open(parentFd, name, top);
    if (!listing) {
        m_visitor.NotSearched(m_place.path, std::strerror(errno));
        return nullptr;
    }
    m_place.fd = listing->Fd();
    // The device is needed for the journal's records, to know the file passed over and to keep
    // what the file system refuses; every job asks, so the benchmark measures the calls a job of
    // the window or pelrin-cli makes.
    struct stat st;
    m_place.device = ::fstat(m_place.fd, &st) == 0 ? st.st_dev : 0;
    m_place.listingIdentity = ListingGivesIdentity(m_place.fd, m_place.device);
    m_visitor.EnterFolder(m_place);
    return listing;
}

// The subfolder name of the level open as listing: handed to whichever folder worker is free, or
// walked here (then entered, a name the level keeps). False when the walk must end.
bool TreeWalk::WalkSubfolder(const std::shared_ptr<DirectoryListing>& listing, const char* name,
                             char** enteredHead, char** enteredTail)
{
    if (m_queue && m_queue->Push(listing, name, m_place.path))
        return true;
    if (!AddToLinkedList(enteredHead, enteredTail, name))
        return false;
    const FolderPlace outer = {m_place.fd, {}, m_place.device, m_place.listingIdentity};
    const std::size_t length = m_place.path.size();
    if (m_place.path.back() != '/')
        m_place.path.push_back('/');
    m_place.path.append(name);
    const bool walked = WalkLevel(listing->Fd(), name, false);
    m_place.path.resize(length);
    m_place.fd = outer.fd;
    m_place.device = outer.device;
    m_place.listingIdentity = outer.listingIdentity;
    return walked;
}

bool TreeWalk::WalkLevel(int parentFd, const char* name, bool top)
{
    const std::shared_ptr<DirectoryListing> listing = OpenLevel(parentFd, name, top);
    if (!listing) {
        CountFolder(&WalkProgress::foldersDone);
        return true;
    }
    const int fd = listing->Fd();
    LevelList entered;
    bool walked = true;
    ListedEntry entry;
    while (walked && listing->Next(&entry)) {
        if (IsDotOrDotDot(entry.name))
            continue;
        m_visitor.BeforeEntry();
        // A stop ends the walk after the file in hand: nothing more is listed or renamed.
        if (m_stop.Requested()) {
            CountLeftOver(*listing, &entry);
            walked = false;
            break;
        }
        const EntryKind kind = KindOf(fd, entry.name, entry.type);
        if (kind == EntryKind::kPassOver)
            continue;
        if (kind == EntryKind::kDirectory) {
            CountFolder(&WalkProgress::foldersSeen);
            walked = WalkSubfolder(listing, entry.name, &entered.head, &entered.tail);
            if (!walked && m_stop.Requested())
                CountLeftOver(*listing, nullptr);
            continue;
        }
        walked = m_visitor.VisitFile(m_place, entry.name, entry.ino);
    }
    if (walked && listing->Error() != 0)
        m_visitor.NotSearched(m_place.path, std::strerror(listing->Error()));
    m_visitor.LeaveFolder();
    CountFolder(&WalkProgress::foldersDone);
    return walked;
}

void TreeWalk::CountFolder(std::atomic<int> WalkProgress::*count)
{
    if (m_progress)
        (m_progress->*count).fetch_add(1, std::memory_order_relaxed);
}

// On the file systems whose listings give the files' own inode numbers (and whose files share
// their directory's device) the listing is taken as it is; any other file system, or a directory
// whose device could not be read, has each recorded file asked with fstatat. The answer is kept
// per device, so a tree on one file system asks once.
bool TreeWalk::ListingGivesIdentity(int dirfd, dev_t device)
{
    if (device != 0 && device == m_checkedDevice)
        return m_checkedTrusted;
    struct statfs fs {};
    bool trusted = false;
    if (device != 0 && ::fstatfs(dirfd, &fs) == 0)
        trusted = TraitsOf(static_cast<unsigned long>(fs.f_type)).listingGivesIdentity;
    m_checkedDevice = device;
    m_checkedTrusted = trusted;
    return trusted;
}

// After a person's stop: the files the visitor would have examined among the entries the listing
// had delivered already (current among them) are counted as not examined, by name alone, as no
// more system call is made. Whatever the listing still held is left uncounted.
void TreeWalk::CountLeftOver(DirectoryListing& listing, const ListedEntry* current)
{
    m_tally.restNotCounted = true;
    if (!m_stop.ByPerson())
        return;
    auto count = [this](const ListedEntry& entry) {
        if (IsDotOrDotDot(entry.name) || entry.type == DT_DIR)
            return;
        if (m_visitor.Selects(m_place, entry))
            ++m_tally.notExamined;
    };
    if (current)
        count(*current);
    ListedEntry entry;
    while (listing.NextDelivered(&entry))
        count(entry);
}

} // namespace pelrin
