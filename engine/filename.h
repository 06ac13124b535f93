#pragma once

// What makes a file name for the renaming rule: its digits, the number the rule removes from the
// front of a name, and the check of a new name (one check for the rule's names, the conflict
// dialog and the command line's question).

#include <cstddef>
#include <string>
#include <string_view>

namespace pelrin {

// Only the ASCII digits count: a name that begins with any other character keeps its name.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// How many characters the rule removes from the front of nameOnly (a name without its extension)
// before the spaces around the rest are stripped: the leading digits. With separators, a disc and
// track number (digits, '-' or '.', digits: "1-01", "2.05") counts as one number, and after it
// the spaces, one separator ('-', '.' or '_') and the spaces after that separator go too.
// 0 when nameOnly does not begin with a digit.
std::size_t NumberPrefixLength(std::string_view nameOnly, bool separators);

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
