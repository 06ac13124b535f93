#pragma once

// The rule's options as stored under RuleCode: three characters "0" or "1", one per option in the
// order of the Rename Options dialog (separators, keep numbers that begin a title or an artist,
// also rename other music files). A value of two characters, as the options were stored before the
// third one came, leaves the third off; a missing or malformed value turns all off.

#include <array>
#include <string>
#include <string_view>

namespace pelrin {

inline constexpr std::size_t kRuleSeparators = 0;
inline constexpr std::size_t kRuleKeepTitleNumbers = 1;
inline constexpr std::size_t kRuleOtherMusic = 2;

using RuleFlags = std::array<bool, 3>;

// Reads a stored value: all options off unless it is two or three characters, each '0' or '1'.
RuleFlags RuleFlagsFromCode(std::string_view code);

// The value to store: three characters.
std::string RuleCodeFromFlags(const RuleFlags& flags);

// The options saved in the settings file (all off when nothing is saved). Never writes it.
RuleFlags SavedRuleFlags();

// Stores flags as RuleCode; false when the settings file could not be written.
bool SaveRuleFlags(const RuleFlags& flags);

} // namespace pelrin
