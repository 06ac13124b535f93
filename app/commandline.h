#pragma once

// The window program's own options, read before any window is made, so that they work without a
// display: --help and --version print to standard output and end the program with 0; an option it
// does not know prints the usage to standard error and ends it with 2. Qt's own options
// (-platform NAME, -style NAME, ...) and one folder are left to the program.

#include <optional>
#include <ostream>

namespace pelrin {

// The exit status when the program must end now, or nothing when it goes on to open its window.
std::optional<int> HandleOwnOptions(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace pelrin
