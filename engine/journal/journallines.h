#pragma once

// What a journal's lines may say: the checks of a line's meaning beyond its syntax
// (engine/journal/journalformat.h), so that a line that passes can be acted on.

#include "engine/journal/journalformat.h"

#include <string>

namespace pelrin {

// Checks that a job's top folder is a normal absolute path: it starts with '/', and holds no
// empty name (a doubled slash), no "." and no ".." (a trailing slash is allowed only for "/").
// False with *why otherwise.
bool CheckTopPath(const std::string& top, std::string* why);

// The absolute folder given for a job as a normal path that names the same folder: empty names
// and "." left out, the part up to the last ".." resolved with realpath (so a link before it
// counts as the walk would take it), the rest kept as given. Unchanged when that part can't be
// resolved (the job then refuses it with CheckTopPath's reason).
std::string NormalTopDirectory(const std::string& absolute);

// Checks that a rename record names one file in one folder under top: OLD and NEW absolute, in
// the same folder, that folder top itself or below it through plain names (no "", "." or ".."),
// both last names plain, no NUL anywhere. False with *why otherwise.
bool CheckRecordPaths(const std::string& top, const std::string& oldPath,
                      const std::string& newPath, std::string* why);

// Checks that the folder of a `folder` line is top itself or below it through plain names, an
// absolute path without a trailing '/' (but "/" itself), no NUL. False with *why otherwise.
bool CheckRecordFolder(const std::string& top, const std::string& folder, std::string* why);

} // namespace pelrin
