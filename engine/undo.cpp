// Undo: takes back the renames of one journal, newest first, each only when the file is still
// where the job put it and its old name is free.

#include "engine/undo.h"

#include "engine/resultsoutput.h"
#include "engine/statuscounts.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

// Opens dir by walking its components one openat at a time, so that a path longer than the
// system's limit is opened as well. The components are followed as the job followed them (the top
// directory may be reached through a link); the inode check below guards the file itself.
// Returns 0 or the errno value of the failure.
int OpenDirectory(const std::string& dir, FdHandle* out)
{
    FdHandle fd;
    int at = AT_FDCWD;
    std::size_t start = 0;
    if (!dir.empty() && dir[0] == '/') {
        fd.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return errno;
        at = fd.get();
        start = 1;
    }
    while (start < dir.size()) {
        std::size_t end = dir.find('/', start);
        if (end == std::string::npos)
            end = dir.size();
        if (end > start) {
            const std::string component = dir.substr(start, end - start);
            FdHandle next(::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!next)
                return errno;
            fd = std::move(next);
            at = fd.get();
        }
        start = end + 1;
    }
    if (!fd) {
        fd.reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return errno;
    }
    *out = std::move(fd);
    return 0;
}

// A path's directory (up to its last '/', without it; "/" for the root) and its final name.
void Split(const std::string& path, std::string* dir, std::string* name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir->assign(".");
        name->assign(path);
        return;
    }
    dir->assign(path, 0, slash == 0 ? 1 : slash);
    name->assign(path, slash + 1, std::string::npos);
}

bool IsFile(int dirfd, const std::string& name, const JournalEntry& entry)
{
    struct stat st {};
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == entry.device && st.st_ino == entry.inode;
}

} // namespace

UndoResult UndoJournal(const Journal& journal, ResultsOutput* out, JobState& state)
{
    UndoResult result;
    StatusCounts counts(state);
    std::string dir, oldName, newName, cachedDir;
    FdHandle dirFd;
    int dirError = 0;

    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        const JournalEntry& entry = *it;
        ++state.nexamined;
        std::string reason;
        // The rule renames inside one directory: the old name's directory is the new one's.
        Split(entry.newPath, &dir, &newName);
        std::string oldDir;
        Split(entry.oldPath, &oldDir, &oldName);
        if (oldDir != dir) {
            reason = "the journal names two directories";
        } else {
            if (!dirFd || dir != cachedDir) {
                dirFd.reset();
                cachedDir = dir;
                dirError = OpenDirectory(dir, &dirFd);
            }
            if (dirError != 0) {
                reason = dirError == ENOENT || dirError == ENOTDIR ? "it is no longer there"
                                                                   : std::strerror(dirError);
            }
        }

        if (reason.empty()) {
            const int fd = dirFd.get();
            struct stat st {};
            if (::fstatat(fd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                // Never renamed: the job was killed between its record and its rename.
                if (error == ENOENT && IsFile(fd, oldName, entry))
                    continue;
                reason = error == ENOENT ? "it is no longer there" : std::strerror(error);
            } else if (st.st_dev != entry.device || st.st_ino != entry.inode) {
                // Never renamed: the rename was refused because the new name was taken.
                if (IsFile(fd, oldName, entry))
                    continue;
                reason = "another file has that name now";
            } else {
                // Room for the line first, so that no file is renamed back without its line.
                if (out && !out->Reserve(entry.oldPath.size() + entry.newPath.size() + 16)) {
                    result.stopReason = out->Error();
                    break;
                }
                const int error = RenameNoReplaceAt(fd, newName.c_str(), oldName.c_str());
                if (error == 0) {
                    ++result.renamedBack;
                    ++state.nrenamed;
                    if (out) {
                        out->AddLine(LineKind::kRenamed, entry.newPath, entry.oldPath, {});
                        if (!out->Commit()) {
                            result.stopReason = out->Error();
                            break;
                        }
                    }
                    counts.Show(false);
                    continue;
                }
                reason = error == EEXIST ? "the old name is taken" : std::strerror(error);
            }
        }

        ++result.notRenamedBack;
        if (out)
            out->AddLine(LineKind::kNotRenamedBack, entry.newPath, entry.oldPath, reason);
        counts.Show(false);
    }

    counts.Show(true);
    if (out && !out->Flush() && result.stopReason.empty())
        result.stopReason = out->Error();
    if (result.stopReason.empty() && !MarkUndone(journal.path, &result.markError))
        result.markError = result.markError.empty() ? "unknown error" : result.markError;
    return result;
}

} // namespace pelrin
