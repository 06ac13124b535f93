#include "cli/resultstarget.h"

#include "util/pathutil.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace pelrin::cli {

namespace {

// The absolute path of an existing file or directory with every symbolic link resolved; empty when
// it can't be resolved.
std::string Resolved(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
}

// path's directory (without the final '/') and final name.
void Split(const std::string& path, std::string* dir, std::string* name)
{
    FolderAndName parts = SplitFolderAndName(path);
    *dir = std::move(parts.folder);
    *name = std::move(parts.name);
}

bool Inside(const std::string& path, const std::string& top)
{
    if (top == "/")
        return true;
    return path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
           path[top.size()] == '/';
}

} // namespace

std::string UnfitResultsFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1)
            return "it has other names too (hard links), which would be emptied with it";
        return {};
    }
    if (S_ISCHR(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "it is a directory";
    if (S_ISFIFO(st.st_mode))
        return "it is a FIFO; the results go to a regular file, a terminal or a device";
    return "it is not a regular file, a terminal or a device";
}

std::string ResultsFileInTree(const std::string& path, const std::string& top,
                              const std::function<bool(std::string_view name)>& selected)
{
    const std::string realTop = Resolved(top.empty() ? "/" : top);
    if (realTop.empty())
        return {};
    // Where the name itself lies (its directory resolved), and where it leads.
    std::string dir, name;
    Split(path, &dir, &name);
    const std::string realDir = Resolved(dir);
    std::string places[2] = {realDir.empty() ? std::string() : (realDir == "/" ? "" : realDir) + "/" + name,
                             Resolved(path)};
    for (const std::string& place : places) {
        if (place.empty())
            continue;
        std::string placeDir, placeName;
        Split(place, &placeDir, &placeName);
        if ((placeDir == realTop || Inside(placeDir, realTop)) && selected(placeName))
            return "it lies in the job's tree and is of a type the job renames";
    }
    return {};
}

std::string ResultsFileInJournal(const std::string& path, const Journal& journal)
{
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // The name as the journal would write it: its directory resolved (the journal's names are
    // absolute), and where it leads.
    std::string dir, name;
    Split(path, &dir, &name);
    const std::string realDir = Resolved(dir);
    const std::string located = realDir.empty() ? path : (realDir == "/" ? "" : realDir) + "/" + name;
    const std::string real = Resolved(path);
    // One record at a time, so that a journal of any length costs the same memory.
    bool found = false;
    std::string reason;
    const bool read = VisitJournalEntries(
        journal.path,
        [&](const JournalEntry& entry) {
            for (const std::string* known : {&entry.oldPath, &entry.newPath}) {
                if (path == *known || located == *known || real == *known)
                    found = true;
            }
            // A record told by size and time was made on a drive whose numbers change at a
            // mount: its device and inode may be another file's now.
            if (exists && !entry.hasStamp && st.st_dev == entry.device && st.st_ino == entry.inode)
                found = true;
            return !found;
        },
        &reason);
    if (found)
        return "it is one of the files the undo renames back";
    if (!read)
        return "the journal's renames cannot be read: " + reason;
    return {};
}

} // namespace pelrin::cli
