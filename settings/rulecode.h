#pragma once

// The rule's options as stored under RuleCode: four characters "0" or "1", one per option in the
// order of the Rename Options dialog (separators, keep numbers that begin a title or an artist,
// also rename other music files, update playlists and files named like the track). A value of two
// characters, as the options were stored before the third one came, leaves the third off; a value
// without the fourth leaves playlists on, their default; a missing or malformed value turns the
// first three off and leaves playlists on.

#include <array>
#include <string>
#include <string_view>

namespace pelrin {

inline constexpr std::size_t kRuleSeparators = 0;
inline constexpr std::size_t kRuleKeepTitleNumbers = 1;
inline constexpr std::size_t kRuleOtherMusic = 2;
inline constexpr std::size_t kRulePlaylists = 3;

using RuleFlags = std::array<bool, 4>;

// Reads a stored value: the first three options off unless it is two to four characters, each '0'
// or '1'; playlists on unless the fourth character is '0'.
RuleFlags RuleFlagsFromCode(std::string_view code);

// The value to store: four characters.
std::string RuleCodeFromFlags(const RuleFlags& flags);

// The options saved in the settings file (all off when nothing is saved). Never writes it.
RuleFlags SavedRuleFlags();

// Stores flags as RuleCode; false when the settings file could not be written.
bool SaveRuleFlags(const RuleFlags& flags);

} // namespace pelrin
