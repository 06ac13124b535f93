#include "engine/rule/folderwitness.h"

#include "engine/rule/filename.h"
#include "platform/os/handles.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <set>

namespace pelrin {

namespace {

std::uint64_t HashOf(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

std::string_view WithoutExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Whether a track prefix ends, before its spaces, with a dash or '_': "10cc - ", "Artist_Album_".
// A '.' does not do ("Symphony No. 1", "Symphony No. 2" share no track prefix).
bool EndsWithDash(std::string_view prefix)
{
    const std::size_t last = prefix.find_last_not_of(' ');
    if (last == std::string_view::npos)
        return false;
    const char c = prefix[last];
    if (c == '-' || c == '_')
        return true;
    // An en dash or an em dash: E2 80 93 or E2 80 94.
    return last >= 2 && prefix.substr(last - 2, 2) == "\xe2\x80" && (c == '\x93' || c == '\x94');
}

// Whether text holds something besides digits, spaces and separators: an artist, an album.
bool HasWords(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return !IsDigit(c) && c != ' ' && c != '-' && c != '_' && c != '.';
    });
}

} // namespace

int HighestTrackFor(int count)
{
    return 2 * count + 2;
}

bool FolderWitness::Read(int dirfd, const MusicFilter& isMusic, bool separators)
{
    FdHandle fd(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return false;
    DirHandle dir(::fdopendir(fd.get()));
    if (!dir)
        return false;
    fd.release();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || entry->d_type == DT_DIR)
            continue;
        Add(name, isMusic(name));
    }
    Finish(separators);
    return true;
}

void FolderWitness::Add(std::string_view name, bool music)
{
    m_hashes.push_back(HashOf(name));
    if (!music)
        return;
    ++m_music;
    m_musicNames.emplace_back(WithoutExtension(name));
}

void FolderWitness::Finish(bool separators)
{
    std::sort(m_hashes.begin(), m_hashes.end());
    std::vector<int> leading;
    for (const std::string& name : m_musicNames) {
        const int value = LeadingTrackValue(name, separators);
        if (value >= 0)
            leading.push_back(value);
    }
    m_numbered = static_cast<int>(leading.size());
    m_highest = HighestTrackFor(m_numbered);
    // "101", "102", ..., "201": disc and track in three digits, when every number is written so.
    m_discHundreds = m_numbered >= 2 && std::all_of(leading.begin(), leading.end(), [](int value) {
        return value >= 100 && value <= 999 && value % 100 != 0;
    });
    std::set<int> fitting;
    for (int value : leading) {
        if (FitsNumber(value))
            fitting.insert(value);
    }
    // Most music files numbered, most numbers distinct and within the count: an album whose
    // titles "7 Seconds", "4 Minutes" and "2 Become 1" stand among clean names is no sequence.
    const int distinct = static_cast<int>(fitting.size());
    m_sequence = distinct >= 2 && distinct * 2 >= m_numbered && m_numbered * 2 >= m_music;
    FindTrackPrefix();
    FindSides();
    // What the rule needs from here on is in the counts; the names go.
    std::vector<std::string>().swap(m_musicNames);
    m_known = true;
}

// The text every music file with a number begins with before its track number. The numbers after
// it must be distinct and run as tracks do, and each must have a title after it.
void FolderWitness::FindTrackPrefix()
{
    std::vector<std::string_view> numbered;
    for (const std::string& name : m_musicNames) {
        if (std::any_of(name.begin(), name.end(), [](char c) { return IsDigit(c); }))
            numbered.push_back(name);
    }
    if (numbered.size() < 2)
        return;
    std::string_view common = numbered.front();
    for (std::string_view name : numbered) {
        const auto mismatch = std::mismatch(common.begin(), common.end(), name.begin(), name.end());
        common = common.substr(0, static_cast<std::size_t>(mismatch.first - common.begin()));
    }
    while (!common.empty() && IsDigit(common.back()))
        common.remove_suffix(1);
    const int highest = HighestTrackFor(static_cast<int>(numbered.size()));
    // A shared number alone is an artist's ("311 - ") when it is no track number; "1 - " is a disc.
    const bool artistNumber = !common.empty() && IsDigit(common.front()) && NumberValue(common) > highest;
    if (!EndsWithDash(common) || !(HasWords(common) || artistNumber))
        return;
    std::set<int> tracks;
    for (std::string_view name : numbered) {
        const std::string_view rest = name.substr(common.size());
        const std::size_t cut = NumberAndSeparatorLength(rest);
        const int track = NumberValue(rest);
        if (cut == 0 || cut >= rest.size() || track > highest || !tracks.insert(track).second)
            return;
    }
    m_prefix.assign(common);
}

// A side sequence: most music files begin with a side and track, side A among them, the tracks
// numbered as tracks are.
void FolderWitness::FindSides()
{
    int count = 0;
    bool sideA = false;
    std::vector<int> tracks;
    for (const std::string& name : m_musicNames) {
        int track = 0;
        if (SidePrefixLength(name, &track) == 0)
            continue;
        ++count;
        sideA = sideA || name[0] == 'A';
        tracks.push_back(track);
    }
    const int highest = HighestTrackFor(count);
    m_sides = count >= 2 && count * 2 >= m_music && sideA &&
              std::all_of(tracks.begin(), tracks.end(), [highest](int t) { return t >= 1 && t <= highest; });
}

bool FolderWitness::Had(std::string_view name) const
{
    return std::binary_search(m_hashes.begin(), m_hashes.end(), HashOf(name));
}

bool FolderWitness::FitsNumber(int number) const
{
    if (m_discHundreds)
        number %= 100;
    return number >= 0 && number <= m_highest;
}

bool FolderWitness::FitsSequence(int number) const
{
    return m_sequence && FitsNumber(number);
}

} // namespace pelrin
