#pragma once

// Letter case of ASCII text: only A-Z and a-z have a case here. Names are bytes, so no locale and no
// other alphabet is consulted; every other byte compares as it is.

#include <string>
#include <string_view>

namespace pelrin {

// c with A-Z turned to a-z.
inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether c is an ASCII letter, A-Z or a-z.
inline bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of a hexadecimal digit in either case (0-9, a-f, A-F); -1 for any other character.
inline int AsciiHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// text with A-Z turned to a-z.
std::string AsciiLowered(std::string_view text);

// Whether a and b are equal with ASCII letters in either case.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// Whether text begins with prefix, ASCII letters in either case.
bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix);

} // namespace pelrin
