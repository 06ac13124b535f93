#pragma once

// Path and file helpers: split a path into drive, directory, name and extension and join such
// parts again; trim one character at either end of a string; ask whether a directory or a file
// exists. Paths are bytes: the separator is '/', a backslash is an ordinary name character, and
// nothing here assumes or checks UTF-8.

#include <string>

namespace pelrin {

// Splits path into its parts; any output may be null.
//  - drive: always empty (there are no drive letters here);
//  - dir: everything up to and including the last '/', empty when there is none;
//  - ext: the final component from its last '.' on, dot included, empty when it has no '.';
//  - name: the rest of the final component.
void SplitPath(const std::string& path, std::string* drive, std::string* dir, std::string* name,
               std::string* ext);

// A path's folder and last name, for opening the name relative to its folder: the folder is what
// comes before the last '/' ("/" for a name in the root, "." when there is no '/'), the name what
// follows it (empty when the path ends in '/').
struct FolderAndName {
    std::string folder;
    std::string name;
};
FolderAndName SplitFolderAndName(const std::string& path);

// Joins parts into a path: a non-empty drive gives its first character and ':'; a non-empty dir
// not ending in '/' gets one; the name follows unchanged; a non-empty ext not starting with '.'
// gets one in front. On this system callers pass an empty drive.
std::string MergePath(const std::string& drive, const std::string& dir, const std::string& name,
                      const std::string& ext);

// The same, into *out (whose storage is reused).
void MergePath(std::string* out, const std::string& drive, const std::string& dir,
               const std::string& name, const std::string& ext);

// Removes every leading occurrence of car from line, in place.
void StripL(std::string& line, char car);

// Removes every trailing occurrence of car from line, in place.
void StripR(std::string& line, char car);

// The process's working directory, of any length. False with the system's reason when it cannot
// be read (it was removed, or a directory above it cannot be searched).
bool ReadWorkingDirectory(std::string* dir, std::string* reason);

// Tests for a directory by trying to create it: true when the creation fails for any reason (it
// exists, a file of that name exists, the parent is missing, access is denied, the path is
// empty...); when the creation succeeds nothing was there, so the new directory is removed at
// once and the answer is false.
bool DirExists(const std::string& querydir);

// True when an entry of exactly the merged name exists and is not a directory (a symbolic link
// counts as it is, dangling or not). '*' and '?' are ordinary characters.
bool FileExists(const std::string& qdrv, const std::string& qcdir, const std::string& qnme,
                const std::string& qext);

// True when an entry of exactly that path exists and is not a directory.
bool FileExistsAt(const std::string& path);

// The same for the entry name in the directory open as dirfd, so that the length of the directory's
// path does not matter.
bool FileExistsAt(int dirfd, const std::string& name);

} // namespace pelrin
