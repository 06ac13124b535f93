/*
 * Tests DisplayName, which turns a raw file name into text for display. Newline and tab get their
 * own arrow marks. Other control bytes, including CR, ESC, DEL and NUL, become the replacement
 * character. Every other byte passes through unchanged, including invalid UTF-8.
 */
#include "util/namedisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// name is built with a length where it holds NUL.
struct Case {
    const char* what;
    std::string name;
    std::string shown;
};

TEST(DisplayName, ShowsControlCharactersAsMarksAndKeepsEveryOtherByte)
{
    const Case cases[] = {
        {"plain", "01 Song.mp3", "01 Song.mp3"},
        {"newline", "A\nB.mp3", "A\u21B5B.mp3"},
        {"tab", "A\tB", "A\u2192B"},
        {"carriage return and escape", std::string("A\r\x1b", 3), "A\uFFFD\uFFFD"},
        {"delete", "A\x7f", "A\uFFFD"},
        {"NUL inside", std::string("A\0B", 3), "A\uFFFDB"},
        {"ampersand kept", "Tom & Jerry", "Tom & Jerry"},
        {"UTF-8 kept", "Café ♫", "Café ♫"},
        {"bytes that are no UTF-8 kept", "A\xff\xfe", "A\xff\xfe"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pelrin::DisplayName(c.name), c.shown) << c.what;
}

} // namespace
