#include "engine/filename.h"

#include "util/asciicase.h"

#include <algorithm>

namespace pelrin {

namespace {

// The length of the separator at s[i]: '-', '.', '_' (one byte), an en dash or an em dash (three
// bytes of UTF-8); 0 when none begins there.
std::size_t SeparatorLength(std::string_view s, std::size_t i)
{
    if (i >= s.size())
        return 0;
    if (s[i] == '-' || s[i] == '.' || s[i] == '_')
        return 1;
    if (s.substr(i, 3) == "\xe2\x80\x93" || s.substr(i, 3) == "\xe2\x80\x94")
        return 3;
    return 0;
}

std::size_t SkipSpaces(std::string_view s, std::size_t i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

std::size_t SkipDigits(std::string_view s, std::size_t i)
{
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i;
}

// A disc's number before a track's in "1-01" and "2.05": one digit, or two without a leading zero
// (a number such as "03" is a track's, and "03-911" is a track and a title that begins with 911).
// The track's number has exactly two digits. Returns the end of the pair, or 0.
std::size_t DiscAndTrackEnd(std::string_view s, std::size_t digitsEnd)
{
    const bool discShape = digitsEnd == 1 || (digitsEnd == 2 && s[0] != '0');
    if (!discShape || digitsEnd >= s.size() || (s[digitsEnd] != '-' && s[digitsEnd] != '.'))
        return 0;
    const std::size_t trackEnd = SkipDigits(s, digitsEnd + 1);
    return trackEnd - digitsEnd - 1 == 2 ? trackEnd : 0;
}

// "CD1 01", "CD 1 - 01", "Disc 2 - 03", "D2-03": a disc's word, its number, at most one separator,
// the track's number. Returns the end of the track's number, or 0.
std::size_t DiscWordEnd(std::string_view s)
{
    std::size_t i = 0;
    if (StartsWithAsciiNoCase(s, "disc"))
        i = SkipSpaces(s, 4);
    else if (StartsWithAsciiNoCase(s, "cd"))
        i = SkipSpaces(s, 2);
    else if (StartsWithAsciiNoCase(s, "d") && s.size() > 1 && IsDigit(s[1]))
        i = 1;
    else
        return 0;
    const std::size_t discEnd = SkipDigits(s, i);
    if (discEnd == i)
        return 0;
    std::size_t track = SkipSpaces(s, discEnd);
    track = SkipSpaces(s, track + SeparatorLength(s, track));
    const std::size_t trackEnd = SkipDigits(s, track);
    return trackEnd > track ? trackEnd : 0;
}

// The end of the number that begins s when separators count: a disc and track number, a number in
// brackets, or digits with ')' after them. 0 when s begins with none of them.
std::size_t NumberEnd(std::string_view s)
{
    if (const std::size_t end = DiscWordEnd(s))
        return end;
    if (!s.empty() && (s[0] == '(' || s[0] == '[')) {
        const std::size_t digitsEnd = SkipDigits(s, 1);
        const char close = s[0] == '(' ? ')' : ']';
        if (digitsEnd > 1 && digitsEnd < s.size() && s[digitsEnd] == close)
            return digitsEnd + 1;
        return 0;
    }
    const std::size_t digitsEnd = SkipDigits(s, 0);
    if (digitsEnd == 0)
        return 0;
    if (const std::size_t end = DiscAndTrackEnd(s, digitsEnd))
        return end;
    if (digitsEnd < s.size() && s[digitsEnd] == ')')
        return digitsEnd + 1;
    return digitsEnd;
}

// The leading run of a name in which a title may begin: digits, spaces, separators and brackets.
std::size_t LeadingRunEnd(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (IsDigit(s[i]) || s[i] == ' ' || s[i] == '(' || s[i] == ')' || s[i] == '[' || s[i] == ']')
            ++i;
        else if (const std::size_t separator = SeparatorLength(s, i))
            i += separator;
        else
            break;
    }
    return i;
}

// Whether the rest of nameOnly from at begins with text as a whole: a text that ends in a digit
// must not go on with one in the name, and a text that begins with a digit must not start inside
// the name's number.
bool BeginsAt(std::string_view nameOnly, std::size_t at, std::string_view text)
{
    if (!StartsWithAsciiNoCase(nameOnly.substr(at), text))
        return false;
    const std::size_t end = at + text.size();
    if (IsDigit(text.back()) && end < nameOnly.size() && IsDigit(nameOnly[end]))
        return false;
    return !(IsDigit(text.front()) && at > 0 && IsDigit(nameOnly[at - 1]));
}

bool IsAsciiLetterOrDigit(char c)
{
    return IsDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z');
}

} // namespace

std::size_t NumberPrefixLength(std::string_view nameOnly, bool separators)
{
    if (!separators)
        return SkipDigits(nameOnly, 0);
    const std::size_t number = NumberEnd(nameOnly);
    if (number == 0)
        return 0;
    const std::size_t afterSpaces = SkipSpaces(nameOnly, number);
    if (const std::size_t separator = SeparatorLength(nameOnly, afterSpaces))
        return SkipSpaces(nameOnly, afterSpaces + separator);
    return number;
}

bool RepeatsTrackNumber(std::string_view title)
{
    const std::size_t digitsEnd = SkipDigits(title, 0);
    if (digitsEnd == 0)
        return false;
    if (digitsEnd < title.size() && title[digitsEnd] == ')')
        return true;
    const std::size_t at = SkipSpaces(title, digitsEnd);
    const std::size_t separator = SeparatorLength(title, at);
    // "2.0" and "1-2-3" go on with a digit: the number is the title's own.
    return separator != 0 && !(at + separator < title.size() && IsDigit(title[at + separator]));
}

std::size_t TitleStart(std::string_view nameOnly, std::string_view title)
{
    if (title.empty() || RepeatsTrackNumber(title))
        return std::string_view::npos;
    const std::size_t run = std::max(LeadingRunEnd(nameOnly), NumberPrefixLength(nameOnly, true));
    for (std::size_t at = 0; at <= run && at < nameOnly.size(); ++at) {
        if (BeginsAt(nameOnly, at, title))
            return at;
    }
    return std::string_view::npos;
}

bool BeginsWithArtist(std::string_view nameOnly, std::string_view artist)
{
    if (artist.empty() || !StartsWithAsciiNoCase(nameOnly, artist))
        return false;
    return artist.size() == nameOnly.size() || !IsAsciiLetterOrDigit(nameOnly[artist.size()]) ||
           !IsAsciiLetterOrDigit(artist.back());
}

std::string DashNamesNote(int count, bool wouldBe, std::string_view first, std::string_view withSeparators,
                          std::string_view option)
{
    std::string note = std::to_string(count);
    note.append(count == 1 ? " new name " : " new names ");
    note.append(wouldBe ? "would begin" : count == 1 ? "begins" : "begin");
    note.append(" with '-' (").append(count == 1 ? "" : "the first: ").append(first);
    note.append("), which most commands read as an option");
    if (!withSeparators.empty())
        note.append("; ").append(option).append(" would name it ").append(withSeparators);
    return note;
}

NameRefusal CheckNewName(std::string_view name, std::string_view ext)
{
    if (name.find('/') != std::string_view::npos)
        return NameRefusal::kSlash;
    if (name.find('\0') != std::string_view::npos)
        return NameRefusal::kNul;
    if (name.find_first_not_of(' ') == std::string_view::npos)
        return NameRefusal::kEmpty;
    if (ext.empty() && (name == "." || name == ".."))
        return NameRefusal::kDirectory;
    if (name.front() == '.')
        return NameRefusal::kHidden;
    return NameRefusal::kNone;
}

const char* NameRefusalText(NameRefusal refusal)
{
    switch (refusal) {
    case NameRefusal::kNone:
        break;
    case NameRefusal::kSlash:
        return "a name may not contain '/': the file would leave its directory";
    case NameRefusal::kNul:
        return "a name may not contain a NUL character";
    case NameRefusal::kEmpty:
        return "the new name is empty or only spaces";
    case NameRefusal::kDirectory:
        return "'.' and '..' stand for directories";
    case NameRefusal::kHidden:
        return "a name that begins with '.' would hide the file";
    }
    return "";
}

std::string UnusableNameReason(const std::string& name, const std::string& ext)
{
    const NameRefusal refusal = CheckNewName(name, ext);
    if (refusal == NameRefusal::kNone)
        return {};
    std::string sentence = NameRefusalText(refusal);
    if (sentence.front() >= 'a' && sentence.front() <= 'z')
        sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
    return sentence + ".";
}

} // namespace pelrin
