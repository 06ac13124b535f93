#pragma once

// The INI text of the settings file, as a whole string: finding a value and setting one while every
// other byte stays as it was. The profile functions (profile.h) put file access around these.
//
// Layout: a section line is '[' name ']'; a key line is key '=' value; lines whose first non-blank
// character is ';' or '#' are comments; blanks (space, tab) around names and values do not count.
// Lines end with LF, CRLF or a carriage return alone. Names match without regard to ASCII letter case; the first section of
// a name and the first key of a name in it are the ones that count.

#include <optional>
#include <string>
#include <string_view>

namespace pelrin {

// The value of `key` in the first section named `section`, blanks at both ends removed and one pair
// of matching surrounding quotes (" or ') stripped; nullopt when the section or the key is missing.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// Whether section, key and value can be written into the file without changing its other lines
// and found again by the same names: no line break or NUL in any of them; names not empty and
// without blanks at either end; no ']' in the section; no '=' in the key and no '[', ';' or '#' at
// its start. (A value is read back without blanks at its ends and without one pair of surrounding
// quotes, as the profile functions have always done.)
bool IsStorableEntry(std::string_view section, std::string_view key, std::string_view value);

// `text` with `key` in `section` set to `value`; nullopt when IsStorableEntry refuses them.
// An existing key keeps its line, spelling and blanks, only the value changes; a missing key is
// added after the last line of its section that is not blank or a comment; a missing section is
// added at the end, after a blank line. New lines use the file's line ending (that of its first
// line, LF, CRLF or CR; LF for a file without one), and a last line without a line ending gets one
// before a line is added after it.
std::optional<std::string> SetProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value);

} // namespace pelrin
