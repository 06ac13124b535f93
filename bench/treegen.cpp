#include "bench/treegen.h"

#include "platform/os/handles.h"
#include "support/tagfixtures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace pelrin::bench {

namespace {

const char* const kWords[] = {"Blue",  "Night", "River", "Song",  "Train", "Heart", "Road",
                              "Rain",  "Fire",  "Moon",  "Dance", "Home",  "Light", "Dream",
                              "Stone", "Wind",  "Gold",  "Sea",   "Time",  "Love"};
// Some titles are not ASCII, as in any real collection.
const char* const kUtf8Words[] = {"Café", "Ærøskøbing", "東京", "Ünïcödé", "Ελληνικά", "Мечта"};
const char* const kOtherExtensions[] = {".jpg", ".txt", ".m4a", ".cue", ".log"};

// Draws from the standard Mersenne Twister, whose output is fixed by the standard, with our own
// reduction so that the same seed gives the same tree with every library.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : m_engine(seed) {}
    unsigned Below(unsigned n) { return static_cast<unsigned>(m_engine() % n); }
    bool Percent(unsigned p) { return Below(100) < p; }

private:
    std::mt19937 m_engine;
};

std::string Digits(Dice& dice, unsigned track)
{
    // Mostly two digits, as track numbers are; sometimes 1 or 3 to 6.
    static const unsigned kWidths[] = {2, 2, 2, 2, 2, 2, 1, 3, 4, 6};
    const unsigned width = kWidths[dice.Below(10)];
    std::string digits = std::to_string(track);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    else if (digits.size() > width)
        digits.erase(0, digits.size() - width);
    return digits;
}

bool Fail(const std::string& what, int error, std::string* reason)
{
    if (reason)
        *reason = what + ": " + std::strerror(error);
    return false;
}

bool MakeDir(const std::string& path, std::string* reason)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail(path, errno, reason);
    return true;
}

// Creates a file holding content; a name that already exists is passed over (returns false, no
// error).
bool MakeFile(const std::string& path, const std::string& content, bool* created,
              std::string* reason)
{
    FdHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    *created = static_cast<bool>(fd);
    if (!fd && errno != EEXIST)
        return Fail(path, errno, reason);
    if (fd && !content.empty() &&
        ::write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        return Fail(path, errno, reason);
    return true;
}

// What a file of the tree holds: nothing, or with tags a title tag that fits its type.
std::string ContentOf(const std::string& name, const std::string& title, bool tagged)
{
    if (!tagged)
        return {};
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext == ".mp3" || ext == ".MP3")
        return fixtures::Id3v2File(title, 3);
    if (ext == ".m4a")
        return fixtures::Mp4File(title);
    return {};
}

} // namespace

bool MakeTree(const std::string& top, long files, std::uint32_t seed, TreeStats* stats,
              std::string* reason, bool tagged)
{
    Dice dice(seed);
    std::string folder;
    std::string path;
    std::string previousTitle;
    long inFolder = 0;
    long folderSize = 0;
    long artist = 0;
    long album = 0;
    unsigned track = 0;
    unsigned serial = 0;

    for (long made = 0; made < files;) {
        if (inFolder >= folderSize) {
            // A new folder: about five albums per artist, one in five split into discs.
            if (album == 0 || dice.Percent(20)) {
                ++artist;
                album = 0;
                folder = top + "/Artist " + std::to_string(artist);
                if (!MakeDir(folder, reason))
                    return false;
                ++stats->folders;
            }
            ++album;
            folder = top + "/Artist " + std::to_string(artist) + "/Album " + std::to_string(album);
            if (!MakeDir(folder, reason))
                return false;
            ++stats->folders;
            if (dice.Percent(20)) {
                folder += "/CD " + std::to_string(1 + dice.Below(3));
                if (!MakeDir(folder, reason))
                    return false;
                ++stats->folders;
            }
            inFolder = 0;
            folderSize = 40 + dice.Below(21);
            track = 0;
            previousTitle.clear();
        }

        // A title of its own, or (sometimes) the previous one again, so that names collide.
        std::string title;
        if (!previousTitle.empty() && dice.Percent(4)) {
            title = previousTitle;
        } else {
            title = dice.Percent(10) ? kUtf8Words[dice.Below(6)] : kWords[dice.Below(20)];
            title += ' ';
            title += std::to_string(++serial);
            previousTitle = title;
        }

        std::string name;
        std::string tagTitle = title;
        const unsigned kind = dice.Below(100);
        ++track;
        if (kind < 70) {
            const unsigned style = dice.Below(10);
            name = Digits(dice, track);
            name += style < 2 ? " - " : " ";
            name += title;
            name += style == 9 ? ".MP3" : ".mp3";
            // A title that begins with the number, as "99 Luftballons" does.
            if (tagged && dice.Percent(5))
                tagTitle = name.substr(0, name.find(' ')) + " " + title;
        } else if (kind < 85) {
            name = title + ".mp3";
        } else {
            name = Digits(dice, track) + " " + title + kOtherExtensions[dice.Below(5)];
        }

        path = folder + "/" + name;
        bool created = false;
        if (!MakeFile(path, ContentOf(name, tagTitle, tagged), &created, reason))
            return false;
        ++inFolder;
        if (created) {
            ++made;
            ++stats->files;
        }
    }
    return true;
}

bool RemoveTree(const std::string& path, std::string* reason)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec && reason)
        *reason = path + ": " + ec.message();
    return !ec;
}

} // namespace pelrin::bench
