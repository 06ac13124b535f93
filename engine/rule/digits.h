#pragma once

// The digits of a name, as the rule reads them.

namespace pelrin {

// Only the ASCII digits count: a name that begins with any other character keeps its name.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace pelrin
