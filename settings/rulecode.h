#pragma once

// The rule's options as stored under RuleCode: two characters "0" or "1", one per option in the
// order of the Rename Options dialog (separators, keep numbers that begin a title). A missing or
// malformed value turns both off.

#include <array>
#include <string>
#include <string_view>

namespace pelrin {

inline constexpr std::size_t kRuleSeparators = 0;
inline constexpr std::size_t kRuleKeepTitleNumbers = 1;

using RuleFlags = std::array<bool, 2>;

// Reads a stored value: both options off unless it is exactly two characters, each '0' or '1'.
RuleFlags RuleFlagsFromCode(std::string_view code);

// The value to store: two characters.
std::string RuleCodeFromFlags(const RuleFlags& flags);

// The options saved in the settings file (both off when nothing is saved). Never writes it.
RuleFlags SavedRuleFlags();

// Stores flags as RuleCode; false when the settings file could not be written.
bool SaveRuleFlags(const RuleFlags& flags);

} // namespace pelrin
