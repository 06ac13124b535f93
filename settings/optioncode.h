#pragma once

// The four-character option values stored under PicCode and TypeCode: one character per option in a
// fixed order, "1" for on and "0" for off.

#include <array>
#include <string>
#include <string_view>

namespace pelrin {

// Number of options in one value.
inline constexpr std::size_t kOptionCount = 4;

// Four option flags, by position in the value (index 0 is the first character).
using OptionFlags = std::array<bool, kOptionCount>;

// Reads a stored value: option i is on exactly when position i holds '1'. Only the first four
// characters count; any other character, or the end of a shorter value, leaves an option off.
OptionFlags OptionFlagsFromCode(std::string_view code);

// Builds the value to store: exactly four characters, '1' for each option that is on, '0' for
// each that is off.
std::string OptionCodeFromFlags(const OptionFlags& flags);

// Whether a value turns at least one option on; a value is written only when this holds.
bool HasAnyOption(std::string_view code);

// Whether at least one flag is on.
bool HasAnyOption(const OptionFlags& flags);

} // namespace pelrin
