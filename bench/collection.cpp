// pelrin-collection: writes a music collection as rippers, stores and scene releases name it, with
// the name a careful person wants for every file, and afterwards counts how many files a job gave
// that name.
//
//   pelrin-collection make DIR ALBUMS WANTED   writes ALBUMS album folders into DIR (tagged mp3,
//                                               FLAC, Ogg Vorbis, Opus and m4a files, some
//                                               untagged, with covers, playlists and cue sheets)
//                                               and the list of wanted names to WANTED
//   pelrin-collection check DIR WANTED          counts the files of WANTED by their inode: right
//                                               (the wanted name), left (the old name, another
//                                               one wanted) and damaged (any other name)
//
// The names and tags are made from fixed tables and a fixed seed, so every run makes the same
// collection.

#include "support/taglibfixtures.h"
#include "support/tagfixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pelrin::fixtures::TaggedFile;
using pelrin::fixtures::TaggedType;

struct Song {
    std::string title;      // the tag
    std::string nameTitle;  // the title as the ripper wrote it into the name
};

// Titles as taggers write them, with the name a ripper makes of each: the characters a file system
// refuses replaced, sometimes a guest or a remaster left out.
const Song kSongs[] = {
    {"Dreams", "Dreams"}, {"Go Your Own Way", "Go Your Own Way"}, {"Songbird", "Songbird"},
    {"Falling Slow", "Falling Slow"}, {"Rust and Tin", "Rust and Tin"}, {"Harbour Lights", "Harbour Lights"},
    {"Paper Planes", "Paper Planes"}, {"Night Drive", "Night Drive"}, {"Glass Houses", "Glass Houses"},
    {"99 Luftballons", "99 Luftballons"}, {"1979", "1979"}, {"21 Guns", "21 Guns"}, {"7 Seconds", "7 Seconds"},
    {"4 Minutes", "4 Minutes"}, {"867-5309/Jenny", "867-5309_Jenny"}, {"24 Hours", "24 Hours"},
    {"2 + 2 = 5", "2 + 2 = 5"}, {"1999", "1999"}, {"22", "22"}, {"911 Is a Joke", "911 Is a Joke"},
    {"Who Are You?", "Who Are You"}, {"Intro: The Beginning", "Intro - The Beginning"},
    {"AC/DC Cover", "AC_DC Cover"}, {"4'33\"", "4'33_"}, {"Stay (feat. Mara)", "Stay"},
    {"Lights (2011 Remaster)", "Lights"}, {"Blue - Remastered 2009", "Blue"}, {"Run [Live]", "Run"},
    {"21 Questions (feat. Nate Dogg)", "21 Questions"}, {"Open Road", "Open Road"}, {"Static", "Static"},
    {"Seven Nation Army", "Seven Nation Army"}, {"Hold On", "Hold On"}, {"1000 Miles", "1000 Miles"},
    {"3 Libras", "3 Libras"}, {"Moonlight Drive", "Moonlight Drive"}, {"Quiet Storm", "Quiet Storm"},
    {"50 Ways to Leave Your Lover", "50 Ways to Leave Your Lover"}, {"Silver Springs", "Silver Springs"},
    {"Track of Time", "Track of Time"}, {"Sunday Morning", "Sunday Morning"}, {"Under the Bridge", "Under the Bridge"},
};

const char* const kArtists[] = {"Fleetwood Mac", "The Savage Engine", "10cc",    "311",       "50 Cent",
                                "3 Doors Down",  "Nena",              "702",     "112",       "Blue Harbour",
                                "Mara Vey",      "U2",                "2Pac",    "The Static", "Orla Quinn"};

const char* const kAlbums[] = {"Rumours", "Transistor", "Night Shift", "Harbour", "Glass", "Open Roads", "Blue",
                               "Tin", "Second Wind", "Static Days"};

// How an album's files are named: each with the wanted name of a track.
enum class Scheme {
    kNumberSpace,        // "01 Title"
    kNumberDash,         // "01 - Title"
    kNumberDot,          // "01. Title"
    kNumberUnderscore,   // "01_Title"
    kArtistNumber,       // "Artist - 01 - Title" -> "Artist - Title"
    kNumberArtist,       // "01 - Artist - Title" -> "Artist - Title"
    kArtistAlbumNumber,  // "Artist - Album - 01 Title" -> "Artist - Album - Title"
    kDiscTrack,          // "1-01 Title"
    kVinyl,              // "A1 Title"
    kBracketed,          // "(01) Title"
    kClean,              // "Title"
    kCdWord,             // "CD1 01 Title"
    kScene,              // "01-artist-title" in lower case with '_' for spaces -> "artist-title"
    kCount
};

struct Track {
    std::string oldName;
    std::string wanted;
    std::string content;
};

std::string Two(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// A scene release's words: lower case, '_' for a space.
std::string SceneWords(std::string text)
{
    for (char& c : text) {
        if (c == ' ')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct NameParts {
    std::string oldName;
    std::string wanted;
};

NameParts NameFor(Scheme scheme, int track, int count, const std::string& artist, const std::string& album,
                  const std::string& title)
{
    const std::string n = Two(track);
    switch (scheme) {
    case Scheme::kNumberSpace: return {n + " " + title, title};
    case Scheme::kNumberDash: return {n + " - " + title, title};
    case Scheme::kNumberDot: return {n + ". " + title, title};
    case Scheme::kNumberUnderscore: return {n + "_" + title, title};
    case Scheme::kArtistNumber: return {artist + " - " + n + " - " + title, artist + " - " + title};
    case Scheme::kNumberArtist: return {n + " - " + artist + " - " + title, artist + " - " + title};
    case Scheme::kArtistAlbumNumber:
        return {artist + " - " + album + " - " + n + " " + title, artist + " - " + album + " - " + title};
    case Scheme::kDiscTrack: {
        const int half = (count + 1) / 2;
        const int disc = track <= half ? 1 : 2;
        return {std::to_string(disc) + "-" + Two(disc == 1 ? track : track - half) + " " + title, title};
    }
    case Scheme::kVinyl: {
        const int perSide = (count + 3) / 4;
        const char side = static_cast<char>('A' + (track - 1) / perSide);
        return {std::string(1, side) + std::to_string((track - 1) % perSide + 1) + " " + title, title};
    }
    case Scheme::kBracketed: return {"(" + n + ") " + title, title};
    case Scheme::kClean: return {title, title};
    case Scheme::kCdWord: return {"CD1 " + n + " " + title, title};
    case Scheme::kScene: {
        const std::string rest = SceneWords(artist) + "-" + SceneWords(title);
        return {n + "-" + rest, rest};
    }
    case Scheme::kCount: break;
    }
    return {title, title};
}

struct Format {
    const char* ext;
    TaggedType type;
};

// wav and wma files get no tag here (the fixtures tag none of theirs): their albums are untagged.
const Format kFormats[] = {{".mp3", TaggedType::kMp3},   {".flac", TaggedType::kFlac},
                           {".ogg", TaggedType::kOggVorbis}, {".opus", TaggedType::kOpus},
                           {".m4a", TaggedType::kMp3},   {".wav", TaggedType::kMp3},
                           {".wma", TaggedType::kMp3}};

std::string ContentFor(const Format& format, bool tagged, const Song& song, const std::string& artist,
                       const std::string& album, int track)
{
    if (std::string(format.ext) == ".m4a")
        return tagged ? pelrin::fixtures::Mp4File(song.title) : pelrin::fixtures::Mp4File("");
    if (std::string(format.ext) == ".wav" || std::string(format.ext) == ".wma")
        return "RIFF\0\0\0\0WAVE" + std::to_string(track);
    if (!tagged) {
        if (format.type == TaggedType::kMp3)
            return pelrin::fixtures::UntaggedMp3();
        return TaggedFile(format.type, "", "", "", 0);
    }
    return TaggedFile(format.type, song.title, artist, album, static_cast<unsigned>(track));
}

class Maker {
public:
    Maker(std::filesystem::path top, std::ostream& wanted) : m_top(std::move(top)), m_wanted(wanted) {}

    void Album(int index);
    void Mixtape(int index);
    void Singles(int index);

private:
    void Write(const std::filesystem::path& folder, const std::string& oldName, const std::string& wanted,
               const std::string& content);
    void Extras(const std::filesystem::path& folder, const std::vector<std::string>& names);

    std::filesystem::path m_top;
    std::ostream& m_wanted;
    std::mt19937 m_random{20261213};
};

void Maker::Write(const std::filesystem::path& folder, const std::string& oldName, const std::string& wanted,
                  const std::string& content)
{
    const std::filesystem::path path = folder / oldName;
    std::ofstream(path, std::ios::binary) << content;
    struct stat st {};
    ::stat(path.c_str(), &st);
    m_wanted << st.st_ino << '\t' << std::filesystem::relative(path, m_top).string() << '\t'
             << std::filesystem::relative(folder / wanted, m_top).string() << '\n';
}

// The files beside the music that no music job renames: a cover, a playlist, a cue sheet.
void Maker::Extras(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    std::ofstream(folder / "cover.jpg", std::ios::binary) << std::string(64, '\xff');
    std::ofstream playlist(folder / "00 playlist.m3u");
    for (const std::string& name : names)
        playlist << name << '\n';
    std::ofstream(folder / "album.cue") << "FILE \"" << (names.empty() ? "" : names.front()) << "\" WAVE\n";
}

void Maker::Album(int index)
{
    const std::string artist = kArtists[index % std::size(kArtists)];
    const std::string album = kAlbums[(index / 3) % std::size(kAlbums)];
    const auto scheme = static_cast<Scheme>(index % static_cast<int>(Scheme::kCount));
    const Format& format = kFormats[(index / 2) % std::size(kFormats)];
    // One album in eight has lost its tags.
    const bool tagged = index % 8 != 5;
    const std::filesystem::path folder = m_top / (artist + " - " + album + " (" + std::to_string(2000 + index) + ")");
    std::filesystem::create_directories(folder);
    // EPs of three tracks to albums of sixteen.
    const int count = 3 + static_cast<int>(m_random() % 14);
    std::vector<std::string> names;
    std::vector<std::size_t> order(std::size(kSongs));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), m_random);
    for (int track = 1; track <= count; ++track) {
        const Song& song = kSongs[order[static_cast<std::size_t>(track)]];
        const NameParts parts = NameFor(scheme, track, count, artist, album, song.nameTitle);
        const std::string oldName = parts.oldName + format.ext;
        names.push_back(oldName);
        Write(folder, oldName, parts.wanted + format.ext, ContentFor(format, tagged, song, artist, album, track));
    }
    Extras(folder, names);
}

// An untagged mixtape whose files run 01, 02, ...: "04 3 Doors Down - Kryptonite".
void Maker::Mixtape(int index)
{
    const std::filesystem::path folder = m_top / ("Mixtape " + std::to_string(index));
    std::filesystem::create_directories(folder);
    const int count = 10;
    for (int track = 1; track <= count; ++track) {
        const std::string artist = kArtists[(index + track) % std::size(kArtists)];
        const std::string title = kSongs[(index * 7 + track) % std::size(kSongs)].nameTitle;
        const std::string rest = artist + " - " + title;
        Write(folder, Two(track) + " " + rest + ".mp3", rest + ".mp3", pelrin::fixtures::UntaggedMp3());
    }
}

// A folder of singles named as they are, some beginning with a number that is the title's.
void Maker::Singles(int index)
{
    const std::filesystem::path folder = m_top / ("Singles " + std::to_string(index));
    std::filesystem::create_directories(folder);
    for (const char* title : {"99 Problems", "Clean Song", "Another One", "Last Light"})
        Write(folder, std::string(title) + ".mp3", std::string(title) + ".mp3", pelrin::fixtures::UntaggedMp3());
}

int Make(const std::filesystem::path& top, int albums, const std::string& wantedPath)
{
    std::ofstream wanted(wantedPath);
    Maker maker(top, wanted);
    for (int i = 0; i < albums; ++i)
        maker.Album(i);
    for (int i = 0; i < albums / 20 + 1; ++i) {
        maker.Mixtape(i);
        maker.Singles(i);
    }
    return wanted ? 0 : 1;
}

int Check(const std::filesystem::path& top, const std::string& wantedPath)
{
    std::map<ino_t, std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names[st.st_ino] = std::filesystem::relative(entry.path(), top).string();
    }
    std::ifstream wanted(wantedPath);
    int files = 0, right = 0, left = 0, damaged = 0;
    for (std::string line; std::getline(wanted, line);) {
        std::istringstream fields(line);
        std::string inode, oldName, wantedName;
        std::getline(fields, inode, '\t');
        std::getline(fields, oldName, '\t');
        std::getline(fields, wantedName, '\t');
        ++files;
        const std::string& now = names[static_cast<ino_t>(std::stoull(inode))];
        if (now == wantedName) {
            ++right;
        } else if (now == oldName) {
            ++left;
            std::cout << "left:    " << oldName << "  (wanted " << wantedName << ")\n";
        } else {
            ++damaged;
            std::cout << "damaged: " << oldName << " -> " << now << "  (wanted " << wantedName << ")\n";
        }
    }
    std::printf("%d files: %d right (%.1f %%), %d left as they were, %d damaged\n", files, right,
                files ? 100.0 * right / files : 0.0, left, damaged);
    return files > 0 && right * 100 >= files * 98 && damaged == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "make")
        return Make(args[1], std::stoi(args[2]), args[3]);
    if (args.size() == 3 && args[0] == "check")
        return Check(args[1], args[2]);
    std::fprintf(stderr, "usage: pelrin-collection make DIR ALBUMS WANTED\n"
                         "       pelrin-collection check DIR WANTED\n");
    return 2;
}
