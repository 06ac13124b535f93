// The walk over a directory tree: depth first, pre-order, each listing streamed as the file system
// delivers it.

#include "engine/renamer.h"

#include "platform/os/dirlisting.h"
#include "util/linkedlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>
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

// path = dir + '/' + name, without doubling a '/' that dir already ends with ("/" itself).
void JoinPath(std::string* path, const std::string& dir, const char* name)
{
    path->assign(dir);
    if (path->empty() || path->back() != '/')
        path->push_back('/');
    path->append(name);
}

// text = prefix followed by value, reusing text's storage.
void FormatCount(std::string* text, const char* prefix, int value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text->assign(prefix);
    text->append(digits, result.ptr);
}

} // namespace

bool Renamer::ScanDirectoryTree(const std::string& szPath)
{
    // An empty top directory is what is left of "/" once its trailing slashes are stripped.
    if (szPath.empty())
        return WalkLevel("/", true);
    return WalkLevel(szPath, true);
}

// Decides what the entry at path is for the walk: a directory to enter (true), a file (false), or
// something to pass over (*skip): a symbolic link to a directory, which is neither walked (a link
// to an ancestor would never end) nor renamed (it stands for a directory), or an entry that
// vanished. A symbolic link to a file, and a dangling one, is a file.
bool Renamer::IsDirectoryEntry(const std::string& path, unsigned char type, bool* skip) const
{
    *skip = false;
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;

    struct stat st;
    if (type == DT_UNKNOWN) {
        if (::lstat(path.c_str(), &st) != 0) {
            *skip = true;
            return false;
        }
        if (S_ISDIR(st.st_mode))
            return true;
        if (!S_ISLNK(st.st_mode))
            return false;
    }
    *skip = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

bool Renamer::WalkLevel(const std::string& szPath, bool top)
{
    // The top directory may itself be reached through a symbolic link; the levels below are
    // entered only through real directories.
    const std::unique_ptr<DirectoryListing> listing = m_directories.Open(szPath, top);
    if (!listing)
        return true;   // can't be listed: passed over silently

    LevelList entered;
    std::string subdir;
    ListedEntry entry;
    while (listing->Next(&entry)) {
        if (IsDotOrDotDot(entry.name))
            continue;

        // The file's path goes to ptp, where the rule reads it; a subdirectory's path is built
        // from it too.
        JoinPath(&m_state.ptp, szPath, entry.name);
        bool skip = false;
        if (IsDirectoryEntry(m_state.ptp, entry.type, &skip)) {
            if (!AddToLinkedList(&entered.head, &entered.tail, entry.name))
                return false;
            subdir = m_state.ptp;
            if (!WalkLevel(subdir, false))
                return false;
            continue;
        }
        if (skip)
            continue;

        if (!HaveFile(m_state.ptp))
            return false;
        ShowCounts();
    }
    return true;
}

void Renamer::ShowCounts()
{
    if (m_state.SBox[0]) {
        FormatCount(&m_status1, "Files found\nincluding rechecks = ", m_state.nexamined);
        m_state.SBox[0]->SetText(m_status1);
    }
    if (m_state.SBox[1]) {
        FormatCount(&m_status2, "Files renamed = ", m_state.nrenamed);
        m_state.SBox[1]->SetText(m_status2);
    }
}

} // namespace pelrin
