/*
 * Converts between a stored option value and its four flags, one character per position, read and
 * written in the same index order.
 */
#include "settings/optioncode.h"

#include <algorithm>

namespace pelrin {

OptionFlags OptionFlagsFromCode(std::string_view code)
{
    OptionFlags flags{};
    for (std::size_t i = 0; i < kOptionCount && i < code.size(); ++i)
        flags[i] = code[i] == '1';
    return flags;
}

std::string OptionCodeFromFlags(const OptionFlags& flags)
{
    std::string code;
    for (bool on : flags)
        code += on ? '1' : '0';
    return code;
}

bool HasAnyOption(std::string_view code)
{
    // Parsing first means "0110junk" counts as on, while "x" or an empty value counts as off.
    return HasAnyOption(OptionFlagsFromCode(code));
}

bool HasAnyOption(const OptionFlags& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](bool on) { return on; });
}

} // namespace pelrin
