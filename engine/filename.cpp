#include "engine/filename.h"

namespace pelrin {

namespace {

bool IsSeparator(char c)
{
    return c == '-' || c == '.' || c == '_';
}

std::size_t SkipSpaces(std::string_view s, std::size_t i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

} // namespace

std::size_t NumberPrefixLength(std::string_view nameOnly, bool separators)
{
    std::size_t i = 0;
    while (i < nameOnly.size() && IsDigit(nameOnly[i]))
        ++i;
    if (i == 0 || !separators)
        return i;
    // "1-01" and "2.05": the disc's number, '-' or '.', the track's number.
    if (i + 1 < nameOnly.size() && (nameOnly[i] == '-' || nameOnly[i] == '.') &&
        IsDigit(nameOnly[i + 1])) {
        i += 2;
        while (i < nameOnly.size() && IsDigit(nameOnly[i]))
            ++i;
    }
    const std::size_t afterSpaces = SkipSpaces(nameOnly, i);
    if (afterSpaces < nameOnly.size() && IsSeparator(nameOnly[afterSpaces]))
        return SkipSpaces(nameOnly, afterSpaces + 1);
    return i;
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
