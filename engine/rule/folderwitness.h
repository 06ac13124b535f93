#pragma once

// What a folder's own names say about the numbers in them. An album's files run 01, 02, 03, ...;
// a name that begins with a number in a folder where no other music file is numbered ("99
// Problems.mp3" among clean names) has a title that begins with it. Files named "10cc - 02 - For
// You and I" share the text before their track number, and vinyl rips run A1, A2, B1, ...
//
// The names are read once, before the folder's renames, so that the witness does not change as
// files are renamed, and a name that the job gave a file is known as such when the listing meets
// it again. It lives while its folder is walked: its memory is one folder's, not the tree's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

class FolderWitness {
public:
    // Whether a name (with its extension) is a music file of the job's types.
    using MusicFilter = std::function<bool(std::string_view name)>;

    // Reads the names of the folder open as dirfd (through a listing of its own). False when it
    // can't be listed: the witness then knows nothing and says nothing.
    bool Read(int dirfd, const MusicFilter& isMusic, bool separators);

    // The same from names already in hand (the tests, and Read itself): every entry's name, with
    // whether it is music.
    void Add(std::string_view name, bool music);
    void Finish(bool separators);

    bool Known() const { return m_known; }
    // Whether name was in the folder when it was read.
    bool Had(std::string_view name) const;
    // How many music files, and how many of them begin with a digit.
    int MusicFiles() const { return m_music; }
    int Numbered() const { return m_numbered; }
    // Whether the leading numbers of the music files form a track sequence (1 or 01 up to about
    // their count, gaps allowed; 101, 102, ..., 201 as disc and track), and whether number fits it.
    // One number many files share ("10cc - ...") is no sequence, nor are a few numbered names
    // among many unnumbered ones.
    bool TrackSequence() const { return m_sequence; }
    bool FitsSequence(int number) const;
    // Whether the music files form a vinyl side sequence (A1, A2, ..., B1, ...).
    bool SideSequence() const { return m_sides; }
    // The text that every numbered music file begins with before its track number ("10cc - ",
    // "Artist - Album - "), ending in a dash or '_'; empty when they share none.
    const std::string& TrackPrefix() const { return m_prefix; }

private:
    void FindTrackPrefix();
    void FindSides();
    bool FitsNumber(int number) const;

    bool m_known = false;
    std::vector<std::uint64_t> m_hashes;   // every name's hash, sorted after Finish
    std::vector<std::string> m_musicNames; // the music names, while the folder is read
    int m_music = 0;
    int m_numbered = 0;
    bool m_sequence = false;
    int m_highest = 0;
    bool m_discHundreds = false;
    bool m_sides = false;
    std::string m_prefix;
};

// The highest number that fits a track sequence of count files: their count and a few gaps.
int HighestTrackFor(int count);

} // namespace pelrin
