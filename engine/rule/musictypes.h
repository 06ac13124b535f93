#pragma once

// The music types the rule knows by their extension: mp3, m4a and m4p, chosen one by one in the
// directory dialog, and the other music types that Rename Options turns on together and
// pelrin-cli -t names one by one.

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelrin {

inline constexpr std::array<std::string_view, 12> kOtherMusicTypes = {
    "flac", "ogg", "oga", "opus", "wma", "wav", "aif", "aiff", "ape", "wv", "mpc", "dsf"};

// Which of kOtherMusicTypes a job renames, by their index there.
using OtherMusicTypes = std::bitset<kOtherMusicTypes.size()>;

// The index in kOtherMusicTypes of an extension given with its dot (".FLAC"), ASCII letters in
// either case; -1 when it is none of them.
int OtherMusicIndex(std::string_view ext);

// The name of a music type of any kind ("mp3", "m4a", "m4p" or one of kOtherMusicTypes) for an
// extension given with its dot, in lower case; empty when it is no music type the rule knows.
std::string_view MusicTypeOf(std::string_view ext);

// When a job examined no file but met music files of types it was not asked to rename, the note
// that says so: "no mp3 file was found; 12 m4a files were not examined (HOW)", HOW telling the user
// how to choose those types. chosen is the job's typecode ([1] mp3, [2] m4a, [3] m4p) and
// otherChosen its other music types; found the types met, with their numbers. Empty otherwise.
std::string UnchosenMusicNote(int examined, const std::array<bool, 4>& chosen,
                              const OtherMusicTypes& otherChosen,
                              const std::vector<std::pair<std::string, int>>& found,
                              std::string_view how);

} // namespace pelrin
