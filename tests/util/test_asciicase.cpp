// ASCII letter case: only A-Z and a-z fold; every other byte, UTF-8 included, compares as it is.

#include "util/asciicase.h"

#include <gtest/gtest.h>

namespace pelrin {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters)
{
    EXPECT_EQ(AsciiLowered("MP3 Flac @[`{ 09"), "mp3 flac @[`{ 09");
    // É (C3 89) and the byte 0xC9 are no ASCII letters.
    EXPECT_EQ(AsciiLowered("\xc3\x89T\xc9"), "\xc3\x89t\xc9");
}

TEST(AsciiCase, ComparesWithoutCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool starts;   // whether a starts with b
    };
    const Case cases[] = {
        {"FLAC", "flac", true, true},  {"Luftballons", "LUFT", false, true},
        {"luft", "luftballons", false, false}, {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false, false},
        {"a[", "A{", false, false},    {"", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsAsciiNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(StartsWithAsciiNoCase(c.a, c.b), c.starts);
    }
}

} // namespace
} // namespace pelrin
