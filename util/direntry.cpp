/*
 * Finds the user's home folder, turns a typed entry into an absolute path, and sorts a path into
 * opens, missing or unreadable by trying to open it as a directory. AbsoluteEntry takes the home
 * that HomeDirectory gives, and CheckDirectory then tests what it returns.
 */
#include "util/direntry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pelrin {

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no limit (-1), a 16384-byte buffer is used instead.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error and an absent entry both give an empty home.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_dir != nullptr && found->pw_dir[0] == '/' ? found->pw_dir : std::string();
}

std::string AbsoluteEntry(const std::string& typed, const std::string& workingDir,
                          const std::string& home)
{
    std::string joined;
    // Example: "~/a" with home "/h" joins to "/h//a", and the rebuild below turns that into
    // "/h/a"; "~x" takes the relative branch.
    if (!home.empty() && (typed == "~" || typed.rfind("~/", 0) == 0))
        joined = home + "/" + typed.substr(1);
    else if (!typed.empty() && typed[0] == '/')
        joined = typed;
    else
        joined = workingDir + "/" + typed;

    // Rebuild from the components, leaving out empty ones and ".".
    std::string out;
    std::size_t start = 0;
    // The <= also takes the part after the final '/'. When joined ends in '/', that part is empty
    // and skipped, so "/a/./" gives "/a".
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string_view part(joined.data() + start, end - start);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        start = end + 1;
    }
    // Only a path of nothing but slashes and "." parts leaves out empty, and that stands for the
    // root.
    return out.empty() ? std::string("/") : out;
}

DirectoryCheck CheckDirectory(const std::string& path, std::string* reason)
{
    // Opened as the walk opens it: following a link, for listing, and only when it is a
    // directory.
    const int fd = ::open(path.empty() ? "/" : path.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return DirectoryCheck::kOpens;
    }
    const int error = errno;
    if (reason)
        *reason = std::strerror(error);
    // Something is there that is a directory, but it does not open: say why.
    struct stat st{};
    // stat follows links, so a link to a directory that will not open also counts as unreadable.
    if (::stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return DirectoryCheck::kUnreadable;
    // A parent that cannot be searched makes stat fail too; these errors still count as
    // unreadable, not missing.
    if (error == EACCES || error == EIO || error == ENOMEM || error == EMFILE || error == ENFILE)
        return DirectoryCheck::kUnreadable;
    return DirectoryCheck::kMissing;
}

} // namespace pelrin
