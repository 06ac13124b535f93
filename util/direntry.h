#pragma once

// The top directory of a job as the user typed it: made absolute, and checked for being a
// directory that the walk can open. Paths are bytes; symbolic links are kept as typed, never
// resolved, so that results.txt and the journal name the folder the user chose.

#include <string>

namespace pelrin {

// The user's home folder: $HOME when absolute, otherwise the user database's entry; empty when
// neither gives one.
std::string HomeDirectory();

// The absolute form of a typed entry: "~" and "~/..." start at home, any other entry that does
// not begin with '/' is joined to workingDir. Empty components and "." are dropped and trailing
// slashes go ("/" stays "/"); ".." is kept, since a symbolic link before it decides where it
// leads. "~name" is an ordinary relative name. With an empty home, "~" is left as a relative name.
std::string AbsoluteEntry(const std::string& typed, const std::string& workingDir,
                          const std::string& home);

// Whether path names a directory that can be opened for listing.
enum class DirectoryCheck {
    kOpens,       // a directory (or a link to one) that opens
    kMissing,     // nothing there, a regular file, a missing parent, a broken link
    kUnreadable,  // a directory that cannot be opened; the reason says why
};
DirectoryCheck CheckDirectory(const std::string& path, std::string* reason);

} // namespace pelrin
