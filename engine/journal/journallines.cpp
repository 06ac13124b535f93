// Checking what a journal's lines say: the job's folder a normal absolute path, and every record
// one file in one folder under it.

#include "engine/journal/journallines.h"

#include "util/direntry.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace pelrin {

namespace {

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The folder of path (without the last '/') and its last name; false without a '/'.
bool SplitLast(const std::string& path, std::string_view* folder, std::string_view* name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    *folder = std::string_view(path).substr(0, slash);
    *name = std::string_view(path).substr(slash + 1);
    return true;
}

// The folder is top itself, or top followed by plain names; the root is the empty folder here,
// as it is before the last '/' of "/name".
bool FolderUnderTop(const std::string& top, std::string_view folder, std::string* why)
{
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    // A top that ends in '/' (the root, or a folder given so) is followed by the names directly.
    std::string_view base(top);
    while (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    if (base == "/")
        base = "";
    if (folder.substr(0, base.size()) != base)
        return bad("the file is not in the job's folder");
    std::string_view rest = folder.substr(base.size());
    if (rest.empty())
        return true;
    if (rest[0] != '/')
        return bad("the file is not in the job's folder");
    rest.remove_prefix(1);
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (!IsPlainName(component))
            return bad("the folder holds an empty name, \".\" or \"..\"");
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

} // namespace

std::string NormalTopDirectory(const std::string& absolute)
{
    if (absolute.empty() || absolute[0] != '/')
        return absolute;
    // No empty component and no "." (the entry's own tidying), then the folder up to the last
    // ".." stands as its real path: ".." can only be taken back through the links it crosses.
    const std::string out = AbsoluteEntry(absolute, {}, {});
    std::size_t lastUp = 0;   // the length of out up to the end of its last ".."
    for (std::size_t at = out.find("/.."); at != std::string::npos; at = out.find("/..", at + 1)) {
        const std::size_t end = at + 3;
        if (end == out.size() || out[end] == '/')
            lastUp = end;
    }
    if (lastUp == 0)
        return out;
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(out.substr(0, lastUp).c_str(), nullptr), &std::free);
    if (!real)
        return absolute;
    const std::string base = real.get();
    return (base == "/" && lastUp < out.size() ? "" : base) + out.substr(lastUp);
}

bool CheckTopPath(const std::string& top, std::string* why)
{
    if (top.empty() || top[0] != '/') {
        *why = "the job's folder \"" + top +
               "\" is not an absolute path, so it can't be told which folder it was";
        return false;
    }
    if (top == "/")
        return true;
    std::string_view rest = std::string_view(top).substr(1);
    while (true) {
        const std::size_t slash = rest.find('/');
        if (!IsPlainName(rest.substr(0, slash))) {
            *why = "the job's folder \"" + top +
                   "\" holds an empty name, \".\" or \"..\", so it can't be told which folder it was";
            return false;
        }
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

bool CheckRecordPaths(const std::string& top, const std::string& oldPath,
                      const std::string& newPath, std::string* why)
{
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    if (oldPath.find('\0') != std::string::npos || newPath.find('\0') != std::string::npos)
        return bad("a name holds a NUL byte");
    std::string_view oldFolder, oldName, newFolder, newName;
    if (!SplitLast(oldPath, &oldFolder, &oldName) || !SplitLast(newPath, &newFolder, &newName) ||
        oldPath[0] != '/' || newPath[0] != '/')
        return bad("a name is not an absolute path");
    if (oldFolder != newFolder)
        return bad("the old and the new name are in different folders");
    if (!IsPlainName(oldName) || !IsPlainName(newName))
        return bad("a name ends in an empty name, \".\" or \"..\"");
    return FolderUnderTop(top, oldFolder, why);
}

bool CheckRecordFolder(const std::string& top, const std::string& folder, std::string* why)
{
    if (folder.find('\0') != std::string::npos) {
        *why = "the folder holds a NUL byte";
        return false;
    }
    if (folder.empty() || folder[0] != '/' || (folder.size() > 1 && folder.back() == '/')) {
        *why = "the folder is not a normal absolute path";
        return false;
    }
    return FolderUnderTop(top, folder == "/" ? std::string_view{} : std::string_view(folder), why);
}

} // namespace pelrin
