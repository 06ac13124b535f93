/*
 * Maps an extension, given with its dot, to a music type the rule knows, and words the note for a
 * job that examined nothing because its music files were of unchosen types. MusicTypeOf tries mp3,
 * m4a and m4p before kOtherMusicTypes, through OtherMusicIndex.
 */
#include "engine/rule/musictypes.h"

#include "util/asciicase.h"

namespace pelrin {

int OtherMusicIndex(std::string_view ext)
{
    if (ext.empty() || ext.front() != '.')
        return -1;
    // The dot goes so that ".FLAC" compares as "FLAC" with the list's bare names.
    ext.remove_prefix(1);
    for (std::size_t i = 0; i < kOtherMusicTypes.size(); ++i) {
        if (EqualsAsciiNoCase(ext, kOtherMusicTypes[i]))
            return static_cast<int>(i);
    }
    return -1;
}

std::string_view MusicTypeOf(std::string_view ext)
{
    for (std::string_view type : {std::string_view("mp3"), std::string_view("m4a"), std::string_view("m4p")}) {
        // Size 4 means the dot and exactly three letters, so ".mp3x" is not mp3.
        if (ext.size() == 4 && ext.front() == '.' && EqualsAsciiNoCase(ext.substr(1), type))
            return type;
    }
    const int other = OtherMusicIndex(ext);
    return other < 0 ? std::string_view() : kOtherMusicTypes[static_cast<std::size_t>(other)];
}

std::string UnchosenMusicNote(int examined, const std::array<bool, 4>& chosen,
                              const OtherMusicTypes& otherChosen,
                              const std::vector<std::pair<std::string, int>>& found,
                              std::string_view how)
{
    // chosen[0] is all files, which leaves no unchosen type to name.
    if (examined != 0 || found.empty() || chosen[0])
        return {};
    std::vector<std::string_view> names;
    // Indexed by i - 1, as chosen[1] is mp3.
    const char* const kChosen[] = {"mp3", "m4a", "m4p"};
    for (std::size_t i = 1; i < chosen.size(); ++i) {
        if (chosen[i])
            names.push_back(kChosen[i - 1]);
    }
    for (std::size_t i = 0; i < kOtherMusicTypes.size(); ++i) {
        if (otherChosen.test(i))
            names.push_back(kOtherMusicTypes[i]);
    }
    std::string note = "no ";
    // Three names give "no mp3, m4a or flac".
    for (std::size_t i = 0; i < names.size(); ++i)
        note.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(names[i]);
    note.append(names.empty() ? "music file was found; " : " file was found; ");
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& [type, count] = found[i];
        note.append(i == 0 ? "" : i + 1 == found.size() ? " and " : ", ")
            .append(std::to_string(count)).append(" ").append(type)
            .append(count == 1 ? " file" : " files");
    }
    // Only one type with one file takes "was": "1 wav file was".
    note.append(found.size() == 1 && found[0].second == 1 ? " was" : " were");
    note.append(" not examined (").append(how).append(")");
    return note;
}

} // namespace pelrin
