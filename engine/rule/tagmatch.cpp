#include "engine/rule/tagmatch.h"

#include "engine/rule/digits.h"
#include "util/asciicase.h"

#include <array>

namespace pelrin {

namespace {

// The characters that a file system refuses or a ripper replaces in a name.
bool IsReplacedInNames(char c)
{
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

std::size_t SkipSpacesFrom(std::string_view s, std::size_t i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

// The points (i in the name, j in the text) from which the rest is known not to match: each is
// tried once, so a tag full of replaced characters ("?????") costs the product of the lengths, not
// an exponent.
class FailedPoints {
public:
    FailedPoints(std::size_t nameSize, std::size_t textSize)
        : m_width(textSize + 1), m_failed((nameSize + 1) * (textSize + 1), false)
    {
    }
    bool Known(std::size_t i, std::size_t j) const { return m_failed[i * m_width + j]; }
    void Mark(std::size_t i, std::size_t j) { m_failed[i * m_width + j] = true; }

private:
    std::size_t m_width;
    std::vector<bool> m_failed;
};

std::size_t MatchFrom(std::string_view name, std::size_t i, std::string_view text, std::size_t j,
                      FailedPoints& failed);

// A replaced character of the text at j: as it is, as '_', '-', " -" or a space, or left out.
std::size_t MatchReplaced(std::string_view name, std::size_t i, std::string_view text, std::size_t j,
                          FailedPoints& failed)
{
    const char t = text[j];
    for (std::string_view carried : {std::string_view(&t, 1), std::string_view("_"), std::string_view("-"),
                                     std::string_view(" -"), std::string_view(" "), std::string_view()}) {
        if (name.substr(i, carried.size()) != carried)
            continue;
        const std::size_t end = MatchFrom(name, i + carried.size(), text, j + 1, failed);
        if (end != std::string_view::npos)
            return end;
    }
    return std::string_view::npos;
}

// Matches text[j...] against name[i...]; the end in name, or npos.
std::size_t MatchFrom(std::string_view name, std::size_t i, std::string_view text, std::size_t j,
                      FailedPoints& failed)
{
    while (j < text.size()) {
        const char t = text[j];
        if (t == ' ') {
            // Scene releases and some rippers write '_' for a space.
            if (i < name.size() && name[i] == '_')
                ++i;
            else if (i < name.size() && name[i] == ' ')
                i = SkipSpacesFrom(name, i);
            else
                return std::string_view::npos;
            j = SkipSpacesFrom(text, j);
            continue;
        }
        if (IsReplacedInNames(t)) {
            if (failed.Known(i, j))
                return std::string_view::npos;
            const std::size_t end = MatchReplaced(name, i, text, j, failed);
            if (end == std::string_view::npos)
                failed.Mark(i, j);
            return end;
        }
        if (i >= name.size() || AsciiLower(name[i]) != AsciiLower(t))
            return std::string_view::npos;
        ++i;
        ++j;
    }
    if (!text.empty() && IsDigit(text.back()) && i < name.size() && IsDigit(name[i]))
        return std::string_view::npos;
    return i;
}

std::string_view TrimmedSpaces(std::string_view s)
{
    const std::size_t begin = s.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (StartsWithAsciiNoCase(text.substr(at), word))
            return true;
    }
    return false;
}

// Whether a bracketed part or a part after " - " is one that taggers add to a title: a guest, a
// remix, a remaster, a version, a live take.
bool IsAddedPart(std::string_view inside)
{
    static constexpr std::array<std::string_view, 10> kWords = {
        "feat.", "feat ", "ft.", "featuring", "remix", "remaster", "version", "edit", "live", "mix"};
    for (std::string_view word : kWords) {
        if (ContainsNoCase(inside, word))
            return true;
    }
    return false;
}

// The title without its last added part, or the title itself when it ends in none.
std::string_view WithoutLastAddedPart(std::string_view title)
{
    title = TrimmedSpaces(title);
    if (title.empty())
        return title;
    const char last = title.back();
    if (last == ']' || last == ')') {
        const std::size_t open = title.rfind(last == ']' ? '[' : '(');
        if (open != std::string_view::npos && open > 0 &&
            (last == ']' || IsAddedPart(title.substr(open))))
            return TrimmedSpaces(title.substr(0, open));
    }
    const std::size_t dash = title.rfind(" - ");
    if (dash != std::string_view::npos && dash > 0 && IsAddedPart(title.substr(dash + 3)))
        return TrimmedSpaces(title.substr(0, dash));
    for (std::string_view guest : {" feat. ", " ft. ", " featuring "}) {
        for (std::size_t at = 1; at + guest.size() <= title.size(); ++at) {
            if (StartsWithAsciiNoCase(title.substr(at), guest))
                return TrimmedSpaces(title.substr(0, at));
        }
    }
    return title;
}

} // namespace

std::size_t FoldedMatchEnd(std::string_view name, std::size_t at, std::string_view text)
{
    if (text.empty() || at > name.size())
        return std::string_view::npos;
    if (IsDigit(text.front()) && at > 0 && IsDigit(name[at - 1]))
        return std::string_view::npos;
    // Only a text with a replaced character backtracks and needs the points.
    const bool replaced = text.find_first_of("/\\:*?\"<>|") != std::string_view::npos;
    FailedPoints failed(replaced ? name.size() : 0, replaced ? text.size() : 0);
    return MatchFrom(name, at, text, 0, failed);
}

std::vector<std::string_view> TitleForms(std::string_view title)
{
    std::vector<std::string_view> forms;
    std::string_view form = TrimmedSpaces(title);
    while (!form.empty()) {
        forms.push_back(form);
        const std::string_view shorter = WithoutLastAddedPart(form);
        if (shorter.size() == form.size())
            break;
        form = shorter;
    }
    return forms;
}

std::vector<std::string_view> ArtistForms(std::string_view artist)
{
    std::vector<std::string_view> forms;
    artist = TrimmedSpaces(artist);
    if (artist.empty())
        return forms;
    forms.push_back(artist);
    std::size_t first = artist.size();
    for (std::string_view joint : {" feat. ", " feat ", " ft. ", " featuring ", " & ", ",", ";", " x ",
                                   " vs. ", " vs ", " with "}) {
        for (std::size_t at = 1; at + joint.size() <= first; ++at) {
            if (StartsWithAsciiNoCase(artist.substr(at), joint)) {
                first = at;
                break;
            }
        }
    }
    const std::string_view firstArtist = TrimmedSpaces(artist.substr(0, first));
    if (!firstArtist.empty() && firstArtist.size() < artist.size())
        forms.push_back(firstArtist);
    return forms;
}

std::size_t FormsMatchEnd(std::string_view name, std::size_t at, const std::vector<std::string_view>& forms)
{
    std::size_t best = std::string_view::npos;
    for (std::string_view form : forms) {
        const std::size_t end = FoldedMatchEnd(name, at, form);
        if (end != std::string_view::npos && (best == std::string_view::npos || end > best))
            best = end;
    }
    return best;
}

} // namespace pelrin
