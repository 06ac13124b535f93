#pragma once

// What makes a file name for the renaming rule: its digits, the number the rule removes from the
// front of a name, and the check of a new name (one check for the rule's names, the conflict
// dialog and the command line's question).

#include "engine/rule/digits.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace pelrin {

// How many characters the rule removes from the front of nameOnly (a name without its extension)
// before the spaces around the rest are stripped: the leading digits. With separators the number
// may also be a disc and track number ("1-01", "2.05", "CD1 01", "CD 1 - 01", "Disc 2 - 03",
// "D2-03"), a number in brackets ("(01)", "[01]") or a number with ')' after it ("06)"); after the
// number the spaces, one separator ('-', '.', '_', an en dash or an em dash) and the spaces after
// that separator go too. 0 when nameOnly does not begin with such a number.
std::size_t NumberPrefixLength(std::string_view nameOnly, bool separators);

// The value of a number written in digits (digits after the first non-digit are not read),
// kLargeNumber for anything larger.
constexpr int kLargeNumber = 1000000;
int NumberValue(std::string_view digits);

// The track number that begins nameOnly: its leading digits, or with separators the track of the
// number the rule removes ("1-01", "CD1 01", "(01)": 1). -1 when nameOnly begins with no number.
int LeadingTrackValue(std::string_view nameOnly, bool separators);

// The length of a vinyl side and track that begins nameOnly ("A1 ", "B2 - ", "C10."), with the
// spaces, one separator and the spaces after it; 0 when nameOnly does not begin with a capital
// letter, one to two digits and a space or separator before more text. *track (when given) gets
// the track's number.
std::size_t SidePrefixLength(std::string_view nameOnly, int* track);

// The length of a number that begins text with the spaces, one separator and the spaces after it
// ("02 - ", "01 "); 0 when text does not begin with digits that a space or separator follows.
std::size_t NumberAndSeparatorLength(std::string_view text);

// The length of spaces, one separator and spaces that begin text (" - "); 0 without a separator.
std::size_t SeparatorAndSpacesLength(std::string_view text);

// Where a song's title begins in nameOnly: the first point, within the name's first number as the
// rule with separators reads it and the separator and spaces after it ("05 99 Luftballons",
// "03-911 Is a Joke"; not past a second number: "02-112-Stay"), at which the rest of the name
// begins with title in the folded form of engine/rule/tagmatch.h
// (case, replaced characters, spaces, a trailing "(feat. ...)" or "[...]" optional, numbers whole:
// "99 Luftballons" does not begin "199 Luftballons"). npos when there is no such point, when title
// is empty, or when the title repeats a track number itself ("01 - So What"): such a tag says
// nothing about where the number ends.
std::size_t TitleStart(std::string_view nameOnly, std::string_view title);

// Where the artist's name ends when nameOnly, from at, begins with it as a whole word (the folded
// form; the first of several artists will do): "10cc - 01 - Dreadlock Holiday" with the artist
// "10cc", "50 Cent - 21 Questions" with "50 Cent feat. Nate Dogg". npos when it does not.
std::size_t ArtistEnd(std::string_view nameOnly, std::size_t at, std::string_view artist);

// Whether nameOnly begins with the artist's name: ArtistEnd at 0.
bool BeginsWithArtist(std::string_view nameOnly, std::string_view artist);

// Where the artist's name begins after a leading track number, followed by a separator and more
// text ("02 - 311 - Amber" with the artist "311": 5); npos when it does not, or only at 0.
std::size_t ArtistStart(std::string_view nameOnly, std::string_view artist);

// Whether a title begins with a number that a separator follows, as a track number does
// ("01 - So What", "3. Intro"), rather than a number that is part of the title ("99 Luftballons",
// "2.0", "1979").
bool RepeatsTrackNumber(std::string_view title);

// The note at the end of a job (or a dry run, wouldBe) that gave count new names beginning with '-':
// "3 new names begin with '-' (the first: FIRST), which most commands read as an option; OPTION
// would name it WITH". first and withSeparators come as they are to be shown (quoted);
// withSeparators empty leaves out what OPTION would do.
std::string DashNamesNote(int count, bool wouldBe, std::string_view first, std::string_view withSeparators,
                          std::string_view option);

// Why a new name can't be given to a file. kHidden is a name that would begin with '.': the file
// would vanish from the file manager and from ls.
enum class NameRefusal { kNone, kSlash, kNul, kEmpty, kDirectory, kHidden };

// Checks name (without extension) as the new name of a file whose extension is ext.
NameRefusal CheckNewName(std::string_view name, std::string_view ext);

// The reason of a refusal in the words of a results line ("a name may not contain '/': ...").
const char* NameRefusalText(NameRefusal refusal);

// Why a name the user typed cannot be given to the file, as a sentence for the conflict dialog and
// the command line's question, or an empty string when it can. ext is the file's own extension.
std::string UnusableNameReason(const std::string& name, const std::string& ext);

} // namespace pelrin
