#include "engine/rule/namerule.h"

#include "engine/rule/filename.h"
#include "engine/rule/folderwitness.h"
#include "engine/rule/tagmatch.h"
#include "engine/rule/typefilter.h"
#include "util/pathutil.h"

#include <algorithm>

namespace pelrin {

namespace {

void TrimBlanks(std::string* text)
{
    const std::size_t end = text->find_last_not_of(" \t");
    text->erase(end == std::string::npos ? 0 : end + 1);
    text->erase(0, text->find_first_not_of(" \t"));
}

bool HasDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return IsDigit(c); });
}

// Whether the number that begins nameOnly may be an artist's rather than a track's: three digits
// or more ("311 - Amber"), or another number set off by separators after it ("311 - Transistor -
// 07 What Was I Thinking"): the separators would cut it.
bool MayBeArtistNumber(std::string_view nameOnly)
{
    std::size_t digits = 0;
    while (digits < nameOnly.size() && IsDigit(nameOnly[digits]))
        ++digits;
    if (digits >= 3)
        return true;
    for (std::size_t at = digits; at < nameOnly.size(); ++at) {
        if (nameOnly[at] != '-' && nameOnly[at] != '_')
            continue;
        std::size_t next = at + 1;
        while (next < nameOnly.size() && nameOnly[next] == ' ')
            ++next;
        if (NumberAndSeparatorLength(nameOnly.substr(next)) != 0 && at > digits + 1)
            return true;
    }
    return false;
}

constexpr NameDecision kRename{NameDecision::Kind::kRename, {}, {}};

} // namespace

// A name that begins with a digit loses its number (NumberPrefixLength) and the spaces around the
// rest. With separators a track number after the folder's shared text, a side or the artist goes
// first; with keepTitleNumbers the tags, or else the folder, may keep the number.
NameDecision NameRule::Decide(int dirfd, const char* name, std::string_view ext,
                              const FolderWitness* folder)
{
    m_dirfd = dirfd;
    m_name = name;
    m_folder = folder;
    m_tagsRead = TagsRead::kNotYet;
    const std::string_view full(name);
    const std::string_view nameOnly = full.substr(0, full.size() - ext.size());
    if (m_options.separators && HasDigit(nameOnly) && CutBeforeTitle(nameOnly))
        return kRename;
    const std::size_t number = NumberPrefixLength(nameOnly, m_options.separators);
    if (number == 0)
        return {};
    m_stem.assign(nameOnly.substr(number));
    StripL(m_stem, ' ');
    StripR(m_stem, ' ');
    if (!m_options.keepTitleNumbers)
        return kRename;
    return HaveTags() ? ByTags(nameOnly) : ByFolder(nameOnly);
}

std::string NameRule::NameWithSeparators(std::string_view oldName)
{
    const std::string_view ext = ExtensionOf(oldName);
    const std::string_view nameOnly = oldName.substr(0, oldName.size() - ext.size());
    if (MayBeArtistNumber(nameOnly))
        return {};
    std::string withSeparators(nameOnly.substr(NumberPrefixLength(nameOnly, true)));
    StripL(withSeparators, ' ');
    StripR(withSeparators, ' ');
    if (withSeparators.empty() || withSeparators.front() == '-' || withSeparators.front() == '.')
        return {};
    return withSeparators.append(ext);
}

// The tags of the file decided on, read at most once and only with keepTitleNumbers.
bool NameRule::HaveTags()
{
    if (m_tagsRead != TagsRead::kNotYet)
        return m_tagsRead == TagsRead::kRead;
    m_tagsRead = TagsRead::kNone;
    // Cleared, not replaced: the strings keep their room from file to file.
    m_tags.title.clear();
    m_tags.artist.clear();
    m_tags.album.clear();
    m_tags.track = 0;
    if (!m_options.keepTitleNumbers || !m_titles || !m_titles->ReadTags(m_dirfd, m_name, &m_tags))
        return false;
    TrimBlanks(&m_tags.title);
    TrimBlanks(&m_tags.artist);
    TrimBlanks(&m_tags.album);
    m_tagsRead = TagsRead::kRead;
    return true;
}

// The new stem is stem without the spaces at its ends; always true.
bool NameRule::SetNewStem(std::string_view stem)
{
    m_stem.assign(stem);
    StripL(m_stem, ' ');
    StripR(m_stem, ' ');
    return true;
}

// With separators, a track number that follows what its folder's files share ("10cc - 02 - For You
// and I", "Artist - Album - 01 Title"), a vinyl side and track ("A1 Second Hand News") or the
// artist and album of the tags goes, with one separator after it.
bool NameRule::CutBeforeTitle(std::string_view nameOnly)
{
    if (m_folder && !m_folder->TrackPrefix().empty()) {
        const std::string& prefix = m_folder->TrackPrefix();
        if (nameOnly.substr(0, prefix.size()) == prefix) {
            const std::string_view rest = nameOnly.substr(prefix.size());
            const std::size_t cut = NumberAndSeparatorLength(rest);
            // A title tag that begins with the number keeps it ("Nena - 99 Luftballons").
            const bool title = HaveTags() && FormsMatchEnd(nameOnly, prefix.size(),
                                                           TitleForms(m_tags.title)) !=
                                                 std::string_view::npos;
            if (cut != 0 && cut < rest.size() && !title)
                return SetNewStem(std::string(prefix).append(rest.substr(cut)));
        }
    }
    int track = 0;
    if (const std::size_t side = SidePrefixLength(nameOnly, &track)) {
        if (m_folder && m_folder->SideSequence())
            return SetNewStem(nameOnly.substr(side));
        // A record has a few sides; "U2 - 02 - One" begins with its artist, not a side.
        const bool tagSaysTrack = nameOnly[0] <= 'H' && HaveTags() &&
                                  m_tags.track == static_cast<unsigned>(track) &&
                                  !BeginsWithArtist(nameOnly, m_tags.artist);
        if (tagSaysTrack)
            return SetNewStem(nameOnly.substr(side));
    }
    return HaveTags() && CutAfterArtist(nameOnly);
}

// "10cc - 02 - For You and I" with the artist 10cc, "311 - Transistor - 07 What Was I Thinking"
// with the artist 311 and the album Transistor: the number after them goes when the track tag
// names it (or, without a track tag, when it fits the folder's count) and the title does not begin
// with it.
bool NameRule::CutAfterArtist(std::string_view nameOnly)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t artistEnd = ArtistEnd(nameOnly, 0, m_tags.artist);
    if (artistEnd == npos)
        return false;
    std::size_t at = artistEnd + SeparatorAndSpacesLength(nameOnly.substr(artistEnd));
    if (at == artistEnd)
        return false;
    const std::size_t albumEnd =
        m_tags.album.empty() ? npos : FoldedMatchEnd(nameOnly, at, m_tags.album);
    if (albumEnd != npos) {
        if (const std::size_t separator = SeparatorAndSpacesLength(nameOnly.substr(albumEnd)))
            at = albumEnd + separator;
    }
    const std::string_view rest = nameOnly.substr(at);
    const std::size_t cut = NumberAndSeparatorLength(rest);
    if (cut == 0 || cut >= rest.size() ||
        FormsMatchEnd(nameOnly, at, TitleForms(m_tags.title)) != npos)
        return false;
    const int number = NumberValue(rest);
    const bool track = m_tags.track != 0
                           ? static_cast<unsigned>(number) == m_tags.track
                           : m_folder && number <= HighestTrackFor(m_folder->MusicFiles());
    if (!track)
        return false;
    return SetNewStem(std::string(nameOnly.substr(0, at)).append(rest.substr(cut)));
}

// With keepTitleNumbers the song's tags decide where the number ends. A name that begins with its
// artist ("10cc - 01 - ...", "311 - ...") or its title ("99 Luftballons", "1979") keeps its name;
// a name whose artist or title begins later in its leading run ("02 - 311 - Amber", "05 99
// Luftballons", "03-911 Is a Joke") becomes the name from there on. Otherwise the rule's own new
// name stands.
NameDecision NameRule::ByTags(std::string_view nameOnly)
{
    if (BeginsWithArtist(nameOnly, m_tags.artist))
        return {NameDecision::Kind::kKeptBy, "its artist is", m_tags.artist};
    const std::size_t start =
        std::min(ArtistStart(nameOnly, m_tags.artist), TitleStart(nameOnly, m_tags.title));
    if (start == std::string_view::npos)
        return kRename;
    if (start == 0)
        return {NameDecision::Kind::kKeptBy, "its title is", m_tags.title};
    m_stem.assign(nameOnly.substr(start));
    StripR(m_stem, ' ');
    return kRename;
}

// A file without tags: its folder says whether its leading number is a track number. Only a number
// that fits the folder's track sequence goes ("04 3 Doors Down - Kryptonite" among 01, 02, 03, ...
// loses its 04, not its 3); a numbered name among names without numbers keeps its number
// ("99 Problems.mp3").
NameDecision NameRule::ByFolder(std::string_view nameOnly)
{
    if (!m_folder)
        return kRename;
    const char* why = nullptr;
    if (m_folder->Numbered() <= 1)
        why = "no other file in its folder is numbered";
    else if (!m_folder->TrackSequence())
        why = "the numbers in its folder are no track numbers";
    else if (!m_folder->FitsSequence(LeadingTrackValue(nameOnly, m_options.separators)))
        why = "its number is no track number of its folder";
    if (!why)
        return kRename;
    return {NameDecision::Kind::kKeptBy, why, {}};
}

} // namespace pelrin
