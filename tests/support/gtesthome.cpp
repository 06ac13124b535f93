// Linked into every GoogleTest program: before the first test, HOME and the XDG folders point into
// the program's temporary home.

#include "support/testhome.h"

#include <gtest/gtest.h>

namespace {

class TemporaryHomeEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { pelrin::test::IsolateHome(); }
};

// gtest owns the environment once added.
[[maybe_unused]] ::testing::Environment* const kHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryHomeEnvironment);

} // namespace
