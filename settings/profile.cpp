#include "settings/profile.h"

#include "util/pathutil.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "settings/initext.h"
#include "util/direntry.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelrin {

namespace {

// Paths.

std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string DirName(const std::string& path)
{
    return SplitFolderAndName(path).folder;
}

std::string BaseName(const std::string& path)
{
    return SplitFolderAndName(path).name;
}

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// Files.

enum class ReadStatus { kOk, kMissing, kError };

struct FileContent {
    ReadStatus status = ReadStatus::kError;
    std::string text;
    struct stat info {};
};

// Reads a whole regular file. O_NONBLOCK keeps a FIFO of that name from blocking the open; anything
// but a regular file is an error.
FileContent ReadFile(const std::string& path)
{
    FileContent result;
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            result.status = ReadStatus::kMissing;
        return result;
    }
    if (::fstat(fd.get(), &result.info) != 0 || !S_ISREG(result.info.st_mode))
        return result;
    if (ReadAll(fd.get(), &result.text) != 0)
        return result;
    result.status = ReadStatus::kOk;
    return result;
}

// Takes the writers' lock: flock on the dot-file ".NAME.lock" beside the file name. The lock file
// stays in place (removing it would let a third writer lock a new file while a second holds the
// old one); the lock goes with the descriptor.
FdHandle LockBeside(const std::string& path)
{
    const std::string lockPath = JoinPath(DirName(path), "." + BaseName(path) + ".lock");
    FdHandle fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return fd;
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return FdHandle();
    }
    return fd;
}

// Whether the user has taken away the right to change the existing file `path` (described by
// `info`). The write replaces the file by renaming a new one over it, which only needs the folder
// to be writable, so without this check a file made read-only to freeze the settings would be
// changed all the same. For an ordinary user the kernel's own rule decides (owner, group and other
// bits, access control lists, a read-only mount), asked with the effective ids. The kernel lets
// root write any file, so for root a file counts as protected when it has no write bit at all
// (root under sudo still writes its user's ordinary 0644 settings file).
bool IsWriteProtected(const std::string& path, const struct stat& info)
{
    if (::geteuid() == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Follows `path` through symbolic links to the file that a write is to replace, so that a link
// stays a link and its target receives the new content. A dangling link gives the missing target,
// which the write then creates. nullopt for a loop or an unreadable link.
std::optional<std::string> ResolveLinks(std::string path)
{
    constexpr int kMaxLinks = 40;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        const std::size_t room = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 255;
        std::vector<char> target(room + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        const std::string link(target.data(), static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : JoinPath(DirName(path), link);
    }
    return std::nullopt;
}

// The beginning of the names of the temporary files beside `name`: ".NAME.tmp-", followed by the
// writer's process id, '-' and a number.
std::string TempPrefix(const std::string& name)
{
    return "." + name + ".tmp-";
}

// Whether `name`, a file in the folder of the file that `prefix` belongs to, is a temporary file
// that no writer will finish: PREFIX PID '-' N of a process that is gone, or a name that begins
// with the prefix but whose rest is not PID-N (no writer makes such a name). The file of a running
// process is kept, whoever that process is: it may be a writer at work. A process id used again
// by an unrelated process keeps a file until that process ends too.
bool IsStaleTempName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return false;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return true;
    const std::string_view number = rest.substr(dash + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
        return true;
    pid_t pid = 0;
    const char* first = rest.data();
    const char* last = rest.data() + dash;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || end != last || pid <= 0)
        return true;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files beside `name` in `folder` that writers killed in the middle of a
// write left behind (see IsStaleTempName). Called under the writers' lock, so no writer of this
// file name is at work meanwhile; the check for a running process also keeps the file of a writer
// that reached the same file through another name. Only names that begin with ".NAME.tmp-" are
// looked at, and a folder of such a name stays (unlinkat without AT_REMOVEDIR). Failures are
// ignored: a file left is only clutter.
void RemoveStaleTempFiles(const std::string& folder, const std::string& name)
{
    const DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    const std::string prefix = TempPrefix(name);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsStaleTempName(entry->d_name, prefix))
            stale.emplace_back(entry->d_name);
    }
    for (const std::string& file : stale)
        ::unlinkat(::dirfd(dir.get()), file.c_str(), 0);
}

// A new temporary file beside the file it will replace, removed again unless committed.
class TempFile {
public:
    // Creates ".NAME.tmp-PID-N" in `folder` with a name that no other file has.
    bool Create(const std::string& folder, const std::string& name)
    {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = JoinPath(folder, TempPrefix(name) + std::to_string(::getpid()) + "-" +
                                                    std::to_string(counter++));
            m_fd = FdHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (m_fd) {
                m_path = std::move(path);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    ~TempFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    // Closes the descriptor, reporting a failed close (a late write error on some file systems).
    bool Close() { return m_fd.reset() == 0; }
    void Commit() { m_path.clear(); }

private:
    FdHandle m_fd;
    std::string m_path;
};

// The old file's owner and permission bits go to the replacement. Changing the owner only works
// for root (a settings file under sudo stays its user's); for anyone else it is the same owner.
bool CopyOwnerAndMode(int fd, const struct stat& old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        const int given = ::fchown(fd, old.st_uid, old.st_gid);
        static_cast<void>(given);  // refused unless root: the replacement stays ours
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes `text` to a temporary file beside `target`, makes it durable, and renames it over
// `target`. The old file stays untouched until the rename, which replaces it in one step. Called
// under the writers' lock, which also makes it safe to clear away the temporary files of writers
// that were killed before they could remove their own.
bool ReplaceFile(const std::string& target, std::string_view text, const struct stat* old)
{
    const std::string folder = DirName(target);
    RemoveStaleTempFiles(folder, BaseName(target));
    TempFile temp;
    if (!temp.Create(folder, BaseName(target)))
        return false;
    if (old != nullptr && !CopyOwnerAndMode(temp.fd(), *old))
        return false;
    if (WriteAll(temp.fd(), text.data(), text.size()) != 0 || ::fsync(temp.fd()) != 0 ||
        !temp.Close())
        return false;
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        return false;
    temp.Commit();
    // The file is in place; syncing the folder only makes the rename itself survive a crash.
    SyncDirectory(folder);
    return true;
}

} // namespace

std::string SettingsFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(xdg))
        return WithoutTrailingSlashes(xdg);
    const std::string home = HomeDirectory();
    if (home.empty())
        return {};
    return JoinPath(WithoutTrailingSlashes(home), ".config");
}

std::string SettingsFilePath()
{
    return ProfileFilePath(kSettingsFileName);
}

std::string ProfileFilePath(const std::string& file)
{
    if (file.empty())
        return {};
    if (file.find('/') != std::string::npos)
        return file;
    const std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : JoinPath(folder, file);
}

int GetPrivateProfileString(const std::string& section, const std::string& key,
                            const std::string& defaultValue, std::string& buffer, int size,
                            const std::string& file)
{
    std::string value = defaultValue;
    const std::string path = ProfileFilePath(file);
    if (!path.empty()) {
        const FileContent content = ReadFile(path);
        if (content.status == ReadStatus::kOk) {
            if (std::optional<std::string> found = FindProfileValue(content.text, section, key))
                value = std::move(*found);
        }
    }
    if (size <= 0) {
        buffer.clear();
        return 0;
    }
    buffer = value.substr(0, static_cast<std::size_t>(size - 1));
    return static_cast<int>(buffer.size());
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file)
{
    if (!IsStorableEntry(section, key, value))
        return false;
    const std::string path = ProfileFilePath(file);
    if (path.empty() || !MakeDirectories(DirName(path), nullptr))
        return false;
    // Read, change and replace under the lock, so that a second writer starts from this one's
    // result and no write is lost. Readers need no lock: they see the old file or the new one.
    const FdHandle lock = LockBeside(path);
    if (!lock)
        return false;
    const std::optional<std::string> target = ResolveLinks(path);
    if (!target)
        return false;
    const FileContent old = ReadFile(*target);
    if (old.status == ReadStatus::kError)
        return false;
    const std::optional<std::string> updated = SetProfileValue(old.text, section, key, value);
    if (!updated)
        return false;
    if (old.status == ReadStatus::kOk && *updated == old.text)
        return true;
    if (old.status == ReadStatus::kOk && IsWriteProtected(*target, old.info))
        return false;
    return ReplaceFile(*target, *updated, old.status == ReadStatus::kOk ? &old.info : nullptr);
}

} // namespace pelrin