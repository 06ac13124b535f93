/*
 * Lowers ASCII text and compares it without case, byte by byte through AsciiLower; equality is the
 * prefix test run on views of equal size.
 */
#include "util/asciicase.h"

namespace pelrin {

std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithAsciiNoCase(a, b);
}

bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix)
{
    // This also keeps text[i] in range below.
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    }
    return true;
}

} // namespace pelrin
