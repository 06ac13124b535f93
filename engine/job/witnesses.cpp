// Where the number of a name ends when the rule's options ask more than the leading digits: the
// folder's own names (engine/rule/folderwitness.h) and the song's tags say which number is a track
// number and which belongs to the music.

#include "engine/job/renamer.h"

#include "engine/rule/filename.h"
#include "engine/rule/folderwitness.h"
#include "engine/rule/musictypes.h"
#include "engine/rule/tagmatch.h"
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

std::string_view ExtensionOfName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

} // namespace

bool Renamer::GivenByThisJob(std::string_view name) const
{
    return m_folder && !m_folder->Had(name);
}

bool Renamer::ReadsFolders() const
{
    return m_state.rule.separators || m_state.rule.keepTitleNumbers;
}

// With either rule option on, the folder open as dirfd is read once before its renames; its
// witness stays in place (m_folder) until the folder is left. Returns the witness that was in
// place before, to be put back.
FolderWitness* Renamer::EnterFolder(int dirfd, FolderWitness* witness)
{
    FolderWitness* outer = m_folder;
    m_folder = nullptr;
    if (!ReadsFolders())
        return outer;
    const auto isMusic = [this](std::string_view name) {
        return CheckMatch(name) || !MusicTypeOf(ExtensionOfName(name)).empty();
    };
    if (witness->Read(dirfd, isMusic, m_state.rule.separators))
        m_folder = witness;
    return outer;
}

// The tags of the file in question, read at most once and only with keepTitleNumbers.
bool Renamer::HaveTags(int dirfd, const char* entryName)
{
    if (m_tagsRead != TagsRead::kNotYet)
        return m_tagsRead == TagsRead::kRead;
    m_tagsRead = TagsRead::kNone;
    // Cleared, not replaced: the strings keep their room from file to file.
    m_tags.title.clear();
    m_tags.artist.clear();
    m_tags.album.clear();
    m_tags.track = 0;
    if (!m_state.rule.keepTitleNumbers || !m_titles || !m_titles->ReadTags(dirfd, entryName, &m_tags))
        return false;
    TrimBlanks(&m_tags.title);
    TrimBlanks(&m_tags.artist);
    TrimBlanks(&m_tags.album);
    m_tagsRead = TagsRead::kRead;
    return true;
}

// The new name of the file in question, in m_nme with the new path in changedname. False when
// the file keeps its name; its line is written then.
bool Renamer::DecideNewName(int dirfd, const char* entryName)
{
    const std::string_view name(entryName);
    m_ext = m_state.gext;
    const std::string_view nameOnly = name.substr(0, name.size() - m_ext.size());
    m_tagsRead = TagsRead::kNotYet;
    if (m_state.rule.separators && HasDigit(nameOnly) && CutBeforeTitle(dirfd, entryName, nameOnly))
        return true;
    if (!ApplyRule(name)) {
        WriteKept(name);
        return false;
    }
    if (!m_state.rule.keepTitleNumbers)
        return true;
    if (HaveTags(dirfd, entryName))
        return !KeptByTags(name, nameOnly);
    return !KeptByFolder(name, nameOnly);
}

// m_nme becomes newName without the spaces at its ends; always true.
bool Renamer::SetNewName(std::string_view newName)
{
    JobState& st = m_state;
    m_nme.assign(newName);
    StripL(m_nme, ' ');
    StripR(m_nme, ' ');
    st.ChangeName = true;
    st.changedname.assign(st.gdirc).append(m_nme).append(m_ext);
    return true;
}

// With separators, a track number that follows what its folder's files share ("10cc - 02 - For You
// and I", "Artist - Album - 01 Title"), a vinyl side and track ("A1 Second Hand News") or the
// artist and album of the tags goes, with one separator after it.
bool Renamer::CutBeforeTitle(int dirfd, const char* entryName, std::string_view nameOnly)
{
    if (m_folder && !m_folder->TrackPrefix().empty()) {
        const std::string& prefix = m_folder->TrackPrefix();
        if (nameOnly.substr(0, prefix.size()) == prefix) {
            const std::string_view rest = nameOnly.substr(prefix.size());
            const std::size_t cut = NumberAndSeparatorLength(rest);
            // A title tag that begins with the number keeps it ("Nena - 99 Luftballons").
            const bool title = HaveTags(dirfd, entryName) &&
                               FormsMatchEnd(nameOnly, prefix.size(), TitleForms(m_tags.title)) !=
                                   std::string_view::npos;
            if (cut != 0 && cut < rest.size() && !title)
                return SetNewName(std::string(prefix).append(rest.substr(cut)));
        }
    }
    int track = 0;
    if (const std::size_t side = SidePrefixLength(nameOnly, &track)) {
        if (m_folder && m_folder->SideSequence())
            return SetNewName(nameOnly.substr(side));
        // A record has a few sides; "U2 - 02 - One" begins with its artist, not a side.
        const bool tagSaysTrack = nameOnly[0] <= 'H' && HaveTags(dirfd, entryName) &&
                                  m_tags.track == static_cast<unsigned>(track) &&
                                  !BeginsWithArtist(nameOnly, m_tags.artist);
        if (tagSaysTrack)
            return SetNewName(nameOnly.substr(side));
    }
    return HaveTags(dirfd, entryName) && CutAfterArtist(nameOnly);
}

// "10cc - 02 - For You and I" with the artist 10cc, "311 - Transistor - 07 What Was I Thinking"
// with the artist 311 and the album Transistor: the number after them goes when the track tag
// names it (or, without a track tag, when it fits the folder's count) and the title does not begin
// with it.
bool Renamer::CutAfterArtist(std::string_view nameOnly)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t artistEnd = ArtistEnd(nameOnly, 0, m_tags.artist);
    if (artistEnd == npos)
        return false;
    std::size_t at = artistEnd + SeparatorAndSpacesLength(nameOnly.substr(artistEnd));
    if (at == artistEnd)
        return false;
    const std::size_t albumEnd = m_tags.album.empty() ? npos : FoldedMatchEnd(nameOnly, at, m_tags.album);
    if (albumEnd != npos) {
        if (const std::size_t separator = SeparatorAndSpacesLength(nameOnly.substr(albumEnd)))
            at = albumEnd + separator;
    }
    const std::string_view rest = nameOnly.substr(at);
    const std::size_t cut = NumberAndSeparatorLength(rest);
    if (cut == 0 || cut >= rest.size() || FormsMatchEnd(nameOnly, at, TitleForms(m_tags.title)) != npos)
        return false;
    const int number = NumberValue(rest);
    const bool track = m_tags.track != 0 ? static_cast<unsigned>(number) == m_tags.track
                                         : m_folder && number <= HighestTrackFor(m_folder->MusicFiles());
    if (!track)
        return false;
    return SetNewName(std::string(nameOnly.substr(0, at)).append(rest.substr(cut)));
}

// With keepTitleNumbers the song's tags decide where the number ends. A name that begins with its
// artist ("10cc - 01 - ...", "311 - ...") or its title ("99 Luftballons", "1979") keeps its name;
// a name whose artist or title begins later in its leading run ("02 - 311 - Amber", "05 99
// Luftballons", "03-911 Is a Joke") becomes the name from there on. Otherwise the rule's own new
// name stands. Returns true when the file keeps its name (its line is written).
bool Renamer::KeptByTags(std::string_view name, std::string_view nameOnly)
{
    if (BeginsWithArtist(nameOnly, m_tags.artist)) {
        WriteKeptByTag(name, "its artist is", m_tags.artist);
        return true;
    }
    const std::size_t start = std::min(ArtistStart(nameOnly, m_tags.artist), TitleStart(nameOnly, m_tags.title));
    if (start == std::string_view::npos)
        return false;
    if (start == 0) {
        WriteKeptByTag(name, "its title is", m_tags.title);
        return true;
    }
    m_nme.assign(nameOnly.substr(start));
    StripR(m_nme, ' ');
    m_state.changedname.assign(m_state.gdirc).append(m_nme).append(m_ext);
    return false;
}

// A file without tags: its folder says whether its leading number is a track number. Only a number
// that fits the folder's track sequence goes ("04 3 Doors Down - Kryptonite" among 01, 02, 03, ...
// loses its 04, not its 3); a numbered name among names without numbers keeps its number
// ("99 Problems.mp3"). Returns true when the file keeps its name (its line is written).
bool Renamer::KeptByFolder(std::string_view name, std::string_view nameOnly)
{
    if (!m_folder)
        return false;
    const char* why = nullptr;
    if (m_folder->Numbered() <= 1)
        why = "no other file in its folder is numbered";
    else if (!m_folder->TrackSequence())
        why = "the numbers in its folder are no track numbers";
    else if (!m_folder->FitsSequence(LeadingTrackValue(nameOnly, m_state.rule.separators)))
        why = "its number is no track number of its folder";
    if (!why)
        return false;
    WriteKeptByTag(name, why, {});
    return true;
}

} // namespace pelrin
