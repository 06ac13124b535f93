#include "engine/rule/filename.h"

#include "engine/rule/tagmatch.h"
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
// The track's number has exactly two digits, and a space, a '.' or the end of the name follows it:
// in the scene's "10-50_cent-in_da_club" the 50 is the artist's. Returns the end of the pair, or 0.
std::size_t DiscAndTrackEnd(std::string_view s, std::size_t digitsEnd)
{
    const bool discShape = digitsEnd == 1 || (digitsEnd == 2 && s[0] != '0');
    if (!discShape || digitsEnd >= s.size() || (s[digitsEnd] != '-' && s[digitsEnd] != '.'))
        return 0;
    const std::size_t trackEnd = SkipDigits(s, digitsEnd + 1);
    const bool ends = trackEnd == s.size() || s[trackEnd] == ' ' || s[trackEnd] == '.';
    return trackEnd - digitsEnd - 1 == 2 && ends ? trackEnd : 0;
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

int LeadingTrackValue(std::string_view nameOnly, bool separators)
{
    const std::size_t digitsEnd = SkipDigits(nameOnly, 0);
    if (!separators)
        return digitsEnd == 0 ? -1 : NumberValue(nameOnly);
    // The track is the last run of digits of the number: "1-01", "CD1 01", "(01)", "06)".
    std::size_t end = NumberEnd(nameOnly);
    if (end == 0)
        return -1;
    while (end > 0 && !IsDigit(nameOnly[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && IsDigit(nameOnly[begin - 1]))
        --begin;
    return NumberValue(nameOnly.substr(begin, end - begin));
}

int NumberValue(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - '0');
        if (value > kLargeNumber)
            return kLargeNumber;
    }
    return value;
}

std::size_t SidePrefixLength(std::string_view nameOnly, int* track)
{
    if (nameOnly.size() < 3 || nameOnly[0] < 'A' || nameOnly[0] > 'Z' || !IsDigit(nameOnly[1]))
        return 0;
    const std::size_t digitsEnd = SkipDigits(nameOnly, 1);
    if (digitsEnd > 3)
        return 0;
    const std::size_t afterSpaces = SkipSpaces(nameOnly, digitsEnd);
    const std::size_t separator = SeparatorLength(nameOnly, afterSpaces);
    if (afterSpaces == digitsEnd && separator == 0)
        return 0;
    const std::size_t end = SkipSpaces(nameOnly, afterSpaces + separator);
    // "D2-03 Title" and "D2 - 03 Title" are a disc and a track; "A1 21 Questions" is a side's.
    if (end >= nameOnly.size() || (separator != 0 && IsDigit(nameOnly[end])))
        return 0;
    if (track)
        *track = NumberValue(nameOnly.substr(1, digitsEnd - 1));
    return end;
}

std::size_t NumberAndSeparatorLength(std::string_view text)
{
    const std::size_t digitsEnd = SkipDigits(text, 0);
    if (digitsEnd == 0)
        return 0;
    const std::size_t afterSpaces = SkipSpaces(text, digitsEnd);
    const std::size_t separator = SeparatorLength(text, afterSpaces);
    if (afterSpaces == digitsEnd && separator == 0)
        return 0;
    return SkipSpaces(text, afterSpaces + separator);
}

std::size_t SeparatorAndSpacesLength(std::string_view text)
{
    const std::size_t afterSpaces = SkipSpaces(text, 0);
    const std::size_t separator = SeparatorLength(text, afterSpaces);
    return separator == 0 ? 0 : SkipSpaces(text, afterSpaces + separator);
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
    const std::vector<std::string_view> forms = TitleForms(title);
    // Only the first number and the separator after it: a title found after a second number
    // ("02-112-Stay") would cut that number, which may be the artist's.
    const std::size_t run = SkipSpaces(nameOnly, NumberPrefixLength(nameOnly, true));
    for (std::size_t at = 0; at <= run && at < nameOnly.size(); ++at) {
        if (FormsMatchEnd(nameOnly, at, forms) != std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

std::size_t ArtistEnd(std::string_view nameOnly, std::size_t at, std::string_view artist)
{
    for (std::string_view form : ArtistForms(artist)) {
        const std::size_t end = FoldedMatchEnd(nameOnly, at, form);
        if (end == std::string_view::npos)
            continue;
        if (end == nameOnly.size() || !IsAsciiLetterOrDigit(nameOnly[end]) || !IsAsciiLetterOrDigit(form.back()))
            return end;
    }
    return std::string_view::npos;
}

bool BeginsWithArtist(std::string_view nameOnly, std::string_view artist)
{
    return ArtistEnd(nameOnly, 0, artist) != std::string_view::npos;
}

std::size_t ArtistStart(std::string_view nameOnly, std::string_view artist)
{
    const std::size_t run = LeadingRunEnd(nameOnly);
    for (std::size_t at = 1; at <= run && at < nameOnly.size(); ++at) {
        // The artist begins a word after the track number: "02 - 311 - Amber".
        if (IsAsciiLetterOrDigit(nameOnly[at - 1]))
            continue;
        const std::size_t end = ArtistEnd(nameOnly, at, artist);
        if (end == std::string_view::npos)
            continue;
        const std::size_t afterSpaces = SkipSpaces(nameOnly, end);
        const std::size_t separator = SeparatorLength(nameOnly, afterSpaces);
        if (separator != 0 && SkipSpaces(nameOnly, afterSpaces + separator) < nameOnly.size())
            return at;
    }
    return std::string_view::npos;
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
