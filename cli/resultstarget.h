#pragma once

// What --results FILE may name. The file is emptied and written before the walk starts, so a file
// the job would rename (or an undo would rename back) must never be it; nor may anything be that
// would block or is no file at all. Checked before anything is opened, truncated or renamed.

#include "engine/journal/journalreader.h"

#include <functional>
#include <string>
#include <string_view>

namespace pelrin::cli {

// Why path can't take the results at all: a FIFO, a socket, a directory (anything but a regular
// file or a character device such as a terminal or /dev/null), or a regular file with more names
// than this one (emptying it would empty a file under its other names too). Empty when it can; a
// path that does not exist yet can.
std::string UnfitResultsFile(const std::string& path);

// Why path can't take the results of a job on top: the walk would examine it (it lies in top or
// below and selected says its name is of a chosen type), under its own name or, for a symbolic
// link, under the name it leads to. Empty when it can.
std::string ResultsFileInTree(const std::string& path, const std::string& top,
                              const std::function<bool(std::string_view name)>& selected);

// Why path can't take the results of undoing journal: it is one of the journal's files, under its
// old or its new name. Empty when it can.
std::string ResultsFileInJournal(const std::string& path, const Journal& journal);

} // namespace pelrin::cli
