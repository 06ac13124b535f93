#pragma once

// Every test program runs with HOME, XDG_STATE_HOME and XDG_CONFIG_HOME pointing into one
// temporary folder of its own, so that no test reads or writes the real settings, journals or
// home folder of whoever runs it. GoogleTest programs get it from a global environment, Qt Test
// programs when they start (both linked in by tests/CMakeLists.txt); a test that needs empty
// folders calls FreshHome().

#include <string>

namespace pelrin::test {

// Makes the temporary folder (on the first call; it is removed when the program ends), points the
// three variables at the folders home/, state/ and config/ inside it, and returns its path.
const std::string& IsolateHome();

// Empties the three folders (made again, empty) and points the variables at them again.
void FreshHome();

std::string HomeFolder();    // $HOME of the tests
std::string StateHome();     // $XDG_STATE_HOME of the tests
std::string ConfigHome();    // $XDG_CONFIG_HOME of the tests

} // namespace pelrin::test
