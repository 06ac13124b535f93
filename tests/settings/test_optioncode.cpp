// Reading and building the four-character option values, and the rule's RuleCode.

#include "settings/optioncode.h"
#include "settings/rulecode.h"

#include <gtest/gtest.h>

#include <string>

namespace pelrin {
namespace {

constexpr bool T = true;
constexpr bool F = false;

TEST(OptionCode, ReadsOnlyOnesInTheFirstFourPositions)
{
    struct Row {
        const char* name;
        std::string code;
        OptionFlags flags;
        bool any;
    };
    const Row rows[] = {
        {"empty (missing key)", "", {F, F, F, F}, false},
        {"third option", "0010", {F, F, T, F}, true},
        {"one character 1", "1", {T, F, F, F}, true},
        {"hand-edited two options", "1100", {T, T, F, F}, true},
        {"all off", "0000", {F, F, F, F}, false},
        {"all on", "1111", {T, T, T, T}, true},
        {"only the first four count", "00001111", {F, F, F, F}, false},
        {"other characters are off", "x1 2", {F, T, F, F}, true},
        {"spaces and letters only", "  ab", {F, F, F, F}, false},
        {"mp3 and m4p", "0101", {F, T, F, T}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OptionFlagsFromCode(row.code), row.flags);
        EXPECT_EQ(HasAnyOption(row.code), row.any);
        EXPECT_EQ(HasAnyOption(row.flags), row.any);
    }
}

TEST(OptionCode, BuildsExactlyFourZerosAndOnesAndReadsBack)
{
    // Every one of the sixteen flag combinations.
    for (unsigned bits = 0; bits < 16; ++bits) {
        OptionFlags flags{};
        std::string expected;
        for (std::size_t i = 0; i < kOptionCount; ++i) {
            flags[i] = (bits >> i) & 1u;
            expected += flags[i] ? '1' : '0';
        }
        SCOPED_TRACE(expected);
        const std::string code = OptionCodeFromFlags(flags);
        EXPECT_EQ(code, expected);
        EXPECT_EQ(OptionFlagsFromCode(code), flags);
        EXPECT_EQ(HasAnyOption(code), bits != 0);
    }
}

// RuleCode has four characters; the two- and three-character values stored before the third and
// fourth options came still read, with the third option off and playlists on, their default.
TEST(RuleCode, ReadsTwoToFourCharactersOfZerosAndOnes)
{
    struct Row {
        std::string code;
        RuleFlags flags;
    };
    const Row rows[] = {
        {"101", {T, F, T, T}}, {"011", {F, T, T, T}}, {"11", {T, T, F, T}}, {"1", {F, F, F, T}},
        {"1110", {T, T, T, F}}, {"0001", {F, F, F, T}}, {"11111", {F, F, F, T}},
        {"1x1", {F, F, F, T}}, {"110x", {F, F, F, T}}, {"", {F, F, F, T}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(RuleFlagsFromCode(row.code), row.flags);
    }
    EXPECT_EQ(RuleCodeFromFlags({T, F, T, F}), "1010");
}

} // namespace
} // namespace pelrin
