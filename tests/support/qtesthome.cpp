// Linked into every Qt Test program: before main() runs, HOME and the XDG folders point into the
// program's temporary home, so not even QApplication's start sees the real ones.

#include "support/testhome.h"

namespace {

[[maybe_unused]] const bool kHomeIsolated = !pelrin::test::IsolateHome().empty();

} // namespace
