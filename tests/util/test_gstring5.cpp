// The string library against its table of cases. Every destination is a heap buffer of exactly the
// size that the routine's contract asks for, so a write of even one byte too many shows up under
// AddressSanitizer.

#include "util/gstring5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelrin {
namespace {

// Runs `fill` on a destination of exactly `room` bytes (pre-filled with junk, so a missing
// terminator shows) and returns what it left there.
std::string IntoBuffer(std::size_t room, const std::function<void(char*)>& fill)
{
    std::vector<char> buf(room, '#');
    fill(buf.data());
    return std::string(buf.data(), strnlen(buf.data(), room));
}

// Destination room for a routine whose result is at most as long as its source.
std::size_t SourceRoom(const char* src)
{
    return std::strlen(src) + 1;
}

using SourceToDest = void (*)(const char*, char*);
using SourceToDestWithPattern = void (*)(const char*, char*, const char*);

std::string Run(SourceToDest fn, const char* src)
{
    return IntoBuffer(SourceRoom(src), [&](char* d) { fn(src, d); });
}

std::string Run(SourceToDestWithPattern fn, const char* src, const char* pattern)
{
    return IntoBuffer(SourceRoom(src), [&](char* d) { fn(src, d, pattern); });
}

std::string Fix(SourceToDestWithPattern fn, const char* src, const char* fix)
{
    return IntoBuffer(std::strlen(src) + std::strlen(fix) + 1, [&](char* d) { fn(src, d, fix); });
}

std::string Sub(const char* src, int bn, int en, std::size_t room)
{
    return IntoBuffer(room, [&](char* d) { substr(src, bn, en, d); });
}

std::string Case(const char* text, int way)
{
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    cv_case(buf.data(), way);
    return buf.data();
}

std::string N(int v)
{
    return std::to_string(v);
}

struct Row {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

const std::string kLongTail(300, 'x');
const std::string kLongWhole = "head:" + kLongTail;

const Row kRows[] = {
    // sindex: the index of the occurrence minus one.
    {"sindex inner", [] { return N(sindex("abcdef", "cd")); }, "1"},
    {"sindex inner 2", [] { return N(sindex("abcdef", "de")); }, "2"},
    {"sindex overlap after partial match", [] { return N(sindex("aab", "ab")); }, "0"},
    {"sindex first occurrence counts", [] { return N(sindex("abcabc", "c")); }, "1"},
    {"sindex at index 0 is -1", [] { return N(sindex("abcdef", "ab")); }, "-1"},
    {"sindex at index 1 is 0", [] { return N(sindex("xab", "ab")); }, "0"},
    {"sindex empty pattern", [] { return N(sindex("abc", "")); }, "-1"},
    {"sindex empty text", [] { return N(sindex("", "a")); }, "-1"},
    {"sindex pattern runs past end", [] { return N(sindex("xab", "abc")); }, "-1"},
    {"sindex absent", [] { return N(sindex("abcdef", "xy")); }, "-1"},
    // ltrim / rtrim: blanks are space, tab and line feed only.
    {"ltrim blanks", [] { return Run(ltrim, " \t\nab "); }, "ab "},
    {"ltrim keeps carriage return", [] { return Run(ltrim, "\rab"); }, "\rab"},
    {"ltrim only blanks", [] { return Run(ltrim, "   "); }, ""},
    {"ltrim empty", [] { return Run(ltrim, ""); }, ""},
    {"rtrim blanks", [] { return Run(rtrim, "ab \t\n"); }, "ab"},
    {"rtrim keeps leading blanks", [] { return Run(rtrim, "  ab  "); }, "  ab"},
    {"rtrim keeps carriage return", [] { return Run(rtrim, "ab\r"); }, "ab\r"},
    {"rtrim one character", [] { return Run(rtrim, "a"); }, "a"},
    {"rtrim only blanks", [] { return Run(rtrim, "  "); }, ""},
    {"rtrim empty", [] { return Run(rtrim, ""); }, ""},
    // cv_case, the valid selectors.
    {"cv_case L", [] { return Case("AbC-9z", 'L'); }, "abc-9z"},
    {"cv_case U", [] { return Case("AbC-9z", 'U'); }, "ABC-9Z"},
    {"cv_case leaves bytes above 127", [] { return Case("\xC4\xE4Z", 'L'); }, "\xC4\xE4z"},
    // reverse
    {"reverse", [] { return Run(reverse, "abc"); }, "cba"},
    {"reverse empty", [] { return Run(reverse, ""); }, ""},
    // before: the whole source when sindex gives -1, an occurrence at index 0 included.
    {"before inner", [] { return Run(before, "abcdef", "cd"); }, "ab"},
    {"before absent", [] { return Run(before, "abcdef", "xy"); }, "abcdef"},
    {"before at index 0", [] { return Run(before, "abcdef", "ab"); }, "abcdef"},
    {"before overlap", [] { return Run(before, "aab", "ab"); }, "a"},
    {"before empty pattern", [] { return Run(before, "abc", ""); }, "abc"},
    // after
    {"after inner", [] { return Run(after, "abcdef", "cd"); }, "ef"},
    {"after at end", [] { return Run(after, "abcdef", "ef"); }, ""},
    {"after absent", [] { return Run(after, "abcdef", "xy"); }, ""},
    {"after empty pattern", [] { return Run(after, "abcdef", ""); }, "abcdef"},
    {"after first occurrence counts", [] { return Run(after, "abcabc", "c"); }, "abc"},
    {"after at index 0", [] { return Run(after, "abcdef", "ab"); }, "cdef"},
    {"after tail over 255 characters", [] { return Run(after, kLongWhole.c_str(), ":"); },
     kLongTail},
    // ssearch / sverify
    {"ssearch found", [] { return N(ssearch("hello", "lo")); }, "2"},
    {"ssearch first character", [] { return N(ssearch("hello", "h")); }, "0"},
    {"ssearch absent", [] { return N(ssearch("hello", "xyz")); }, "-1"},
    {"ssearch empty set", [] { return N(ssearch("hello", "")); }, "-1"},
    {"ssearch empty text", [] { return N(ssearch("", "abc")); }, "-1"},
    {"sverify digits", [] { return N(sverify("123abc", "0123456789")); }, "3"},
    {"sverify all in set", [] { return N(sverify("123", "0123456789")); }, "-1"},
    {"sverify empty set", [] { return N(sverify("abc", "")); }, "0"},
    {"sverify empty text", [] { return N(sverify("", "abc")); }, "-1"},
    // pfix / sfix
    {"pfix", [] { return Fix(pfix, "name", "pre"); }, "prename"},
    {"pfix empty prefix", [] { return Fix(pfix, "name", ""); }, "name"},
    {"sfix", [] { return Fix(sfix, "name", ".txt"); }, "name.txt"},
    {"sfix empty suffix", [] { return Fix(sfix, "name", ""); }, "name"},
    // substr: positions from 1, both ends included; the room is en - bn + 2.
    {"substr middle", [] { return Sub("abcdef", 2, 4, 4); }, "bcd"},
    {"substr one", [] { return Sub("abcdef", 3, 3, 2); }, "c"},
    {"substr whole", [] { return Sub("abcdef", 1, 6, 7); }, "abcdef"},
    {"substr en before bn", [] { return Sub("abcdef", 4, 3, 1); }, ""},
    // Outside the limits the positions are clamped to the string.
    {"substr en past end", [] { return Sub("abc", 2, 10, 10); }, "bc"},
    {"substr bn below 1", [] { return Sub("abc", -3, 2, 7); }, "ab"},
    {"substr wholly past end", [] { return Sub("abc", 5, 9, 6); }, ""},
};

TEST(Gstring5, TableOfCases)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.expected);
    }
}

TEST(Gstring5, CvCaseRejectsOtherSelectorsOnStandardOutput)
{
    const std::string kError = "\nError in 'way' not L or U in call to cv_case\n";
    struct CaseRow {
        const char* name;
        int way;
        std::string output;
        std::string text;
    };
    const CaseRow rows[] = {
        {"L", 'L', "", "abc-9z"},
        {"U", 'U', "", "ABC-9Z"},
        {"lower-case l", 'l', kError, "AbC-9z"},
        {"lower-case u", 'u', kError, "AbC-9z"},
        {"zero", 0, kError, "AbC-9z"},
        {"L plus 256", 'L' + 256, kError, "AbC-9z"},
    };
    for (const CaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        char text[] = "AbC-9z";
        testing::internal::CaptureStdout();
        cv_case(text, row.way);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
        EXPECT_STREQ(text, row.text.c_str());
    }
}

} // namespace
} // namespace pelrin
