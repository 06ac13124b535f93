// The walk over a directory tree: depth first, pre-order, each listing streamed as the file system
// delivers it, every directory opened relative to the one above it. With folder workers each
// worker walks the folders it takes from the queue this way (engine/walk/folderworkers.cpp).

#include "engine/job/renamer.h"

#include "engine/rule/folderwitness.h"
#include "engine/walk/folderworkers.h"
#include "engine/results/resultsoutput.h"
#include "engine/walk/walkprogress.h"
#include "platform/os/fstraits.h"
#include "platform/os/dirlisting.h"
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

bool Renamer::ScanDirectoryTree(const std::string& szPath)
{
    // An empty top directory is what is left of "/" once its trailing slashes are stripped.
    m_dirPath = szPath.empty() ? "/" : szPath;
    const std::string top = m_dirPath;
    const int workers = WorkersFor(top);
    m_examinedNoted = m_state.nexamined;
    if (m_progress)
        m_progress->foldersSeen.fetch_add(1, std::memory_order_relaxed);
    const bool offThread = workers > 1 || (m_listener && m_listener->WalksOffThisThread());
    const bool walked = offThread ? ScanInWorkers(top, workers)
                                  : WalkLevel(AT_FDCWD, top.c_str(), true);
    ShowCounts(true);
    if (m_state.fo && !m_state.fo->Flush() && m_failure.empty())
        Fail(m_state.fo->Error());
    return walked && !Stopped();
}

// Opens the level name inside parentFd and enters it: its device and whether its listing gives
// the files' identities are known from here on. Null (with its line) when it can't be listed.
std::shared_ptr<DirectoryListing> Renamer::OpenLevel(int parentFd, const char* name, bool top)
{
    // The top directory may itself be reached through a symbolic link; the levels below are
    // entered only through real directories.
    std::shared_ptr<DirectoryListing> listing = m_directories.Open(parentFd, name, top);
    if (!listing) {
        WriteNotSearched(std::strerror(errno));
        return nullptr;
    }
    const int fd = listing->Fd();
    // The device is needed for the journal's records, to know the file passed over and to keep
    // what the file system refuses; every job asks, so the benchmark measures the calls a job of
    // the window or pelrin-cli makes.
    struct stat st;
    m_device = ::fstat(fd, &st) == 0 ? st.st_dev : 0;
    m_listingIdentity = ListingGivesIdentity(fd, m_device);
    m_target.EnterDirectory(fd, m_device);
    ShowCounts(false);
    return listing;
}

// The subfolder name of the level open as listing: handed to whichever folder worker is free, or
// walked here (then entered, a name the level keeps). False when the walk must end.
bool Renamer::WalkSubfolder(const std::shared_ptr<DirectoryListing>& listing, const char* name,
                            char** enteredHead, char** enteredTail)
{
    if (m_queue && m_queue->Push(listing, name, m_dirPath))
        return true;
    if (!AddToLinkedList(enteredHead, enteredTail, name))
        return false;
    const dev_t device = m_device;
    const bool listingIdentity = m_listingIdentity;
    const std::size_t length = m_dirPath.size();
    if (m_dirPath.back() != '/')
        m_dirPath.push_back('/');
    m_dirPath.append(name);
    const bool walked = WalkLevel(listing->Fd(), name, false);
    m_dirPath.resize(length);
    m_device = device;
    m_listingIdentity = listingIdentity;
    return walked;
}

bool Renamer::WalkLevel(int parentFd, const char* name, bool top)
{
    const std::shared_ptr<DirectoryListing> listing = OpenLevel(parentFd, name, top);
    if (!listing) {
        if (m_progress)
            m_progress->foldersDone.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    const int fd = listing->Fd();
    FolderWitness witness;
    FolderWitness* const outer = EnterFolder(fd, &witness);
    LevelList entered;
    bool walked = true;
    ListedEntry entry;
    while (walked && listing->Next(&entry)) {
        if (IsDotOrDotDot(entry.name))
            continue;
        if (m_listener)
            m_listener->Heartbeat();
        // A stop ends the walk after the file in hand: nothing more is listed or renamed.
        if (StopRequested()) {
            CountLeftOver(*listing, &entry);
            walked = false;
            break;
        }
        const EntryKind kind = KindOf(fd, entry.name, entry.type);
        if (kind == EntryKind::kPassOver)
            continue;
        if (kind == EntryKind::kDirectory) {
            if (m_progress)
                m_progress->foldersSeen.fetch_add(1, std::memory_order_relaxed);
            walked = WalkSubfolder(listing, entry.name, &entered.head, &entered.tail);
            if (!walked && StopRequested())
                CountLeftOver(*listing, nullptr);
            continue;
        }
        m_fileSeen = true;
        walked = HaveFileAt(fd, entry.name, entry.ino);
        if (walked)
            ShowCounts(false);
        NoteExamined(false);
    }
    if (walked && listing->Error() != 0)
        WriteNotSearched(std::strerror(listing->Error()));
    m_target.LeaveDirectory();
    m_folder = outer;
    NoteExamined(true);
    if (m_progress)
        m_progress->foldersDone.fetch_add(1, std::memory_order_relaxed);
    return walked;
}

void Renamer::NoteExamined(bool force)
{
    if (!m_progress)
        return;
    const int added = m_state.nexamined - m_examinedNoted;
    if (added <= 0 || (!force && added < WalkProgress::kExaminedBatch))
        return;
    m_progress->filesExamined.fetch_add(added, std::memory_order_relaxed);
    m_examinedNoted = m_state.nexamined;
}

// On the file systems whose listings give the files' own inode numbers (and whose files share
// their directory's device) the listing is taken as it is; any other file system, or a directory
// whose device could not be read, has each recorded file asked with fstatat. The answer is kept
// per device, so a tree on one file system asks once.
bool Renamer::ListingGivesIdentity(int dirfd, dev_t device)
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

// After a person's stop: the files of the selected types among the entries the listing had
// delivered already (current among them) are counted as not examined, by name alone, as no more
// system call is made. Whatever the listing still held is left uncounted.
void Renamer::CountLeftOver(DirectoryListing& listing, const ListedEntry* current)
{
    m_restNotCounted = true;
    if (!m_stop.ByPerson())
        return;
    auto count = [this](const ListedEntry& entry) {
        if (IsDotOrDotDot(entry.name) || entry.type == DT_DIR)
            return;
        const bool passedOver = m_passOver.known && m_passOver.inode == entry.ino &&
                                m_passOver.device == m_device;
        if (!passedOver && CheckMatch(entry.name))
            ++m_notExamined;
    };
    if (current)
        count(*current);
    ListedEntry entry;
    while (listing.NextDelivered(&entry))
        count(entry);
}

} // namespace pelrin
