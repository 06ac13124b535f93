// The rule's options on the names music collections have: separators after the number and the
// schemes of rippers and stores, titles and artists that begin with a number (the tags), names
// that would be hidden, and the one check of a new name that the job, the dialog and the command
// line share.

#include "engine/rule/filename.h"
#include "engine/rule/musictypes.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "engine/rule/titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::Answer;
using testing::Provide;
using testing::ScriptedQuestion;
using testing::Skip;
using testing::TestDir;

// Tags by file name; remembers which files were opened.
class FakeTitles final : public TitleSource {
public:
    bool ReadTags(int, const char* name, SongTags* tags) override
    {
        opened.push_back(name);
        const auto found = titles.find(name);
        if (found == titles.end())
            return false;
        *tags = found->second;
        return true;
    }

    std::map<std::string, SongTags> titles;
    std::vector<std::string> opened;
};

enum Options { kNone = 0, kSeparators = 1, kKeepTitles = 2, kBoth = 3 };

struct SchemeCase {
    const char* name;       // the one file of the tree
    const char* title;      // its title tag, or null for none
    int options;
    std::vector<Answer> answers;
    std::string after;      // the file's name afterwards
    std::string line;       // its results line, "{D}" for the directory, "{N}" for its name
    int renamed;
    int notRenamed;
    std::vector<int> questions;
    const char* artist = nullptr;   // its artist tag, or null for none
    std::vector<std::string> neighbours = {};   // the other files of its folder, left as they are
    const char* album = nullptr;    // its album tag
    unsigned track = 0;             // its track tag
};

const char* const kStill = "'{D}{N}' is still '{D}{N}'\n";

std::string Now(const std::string& newName)
{
    return "'{D}{N}' is now '{D}" + newName + "'\n";
}

std::string KeptFor(const std::string& tag, const std::string& value)
{
    return "'{D}{N}' was kept: its " + tag + " is '" + value + "'\n";
}

std::string KeptBecause(const std::string& why)
{
    return "'{D}{N}' was kept: " + why + "\n";
}

const char* const kNoOtherNumbered = "no other file in its folder is numbered";

// Files "01 Track.mp3" to "NN Track.mp3": an album's numbered neighbours.
std::vector<std::string> Tracks(int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back((i < 10 ? "0" : "") + std::to_string(i) + " Track.mp3");
    return names;
}

// A tag of many replaced characters against a name of many replacements: each point of the two is
// tried once (a matching that tried every way at every character would never end).
const std::string kManyReplaced = "01 - " + std::string(40, '_') + "y.mp3";
const std::string kManyReplacedAfter = std::string(40, '_') + "y.mp3";
const std::string kManyQuestions = std::string(40, '?') + "x";

const std::vector<std::string> kMixtape = {"01 Intro.mp3", "02 Hey Ya.mp3", "03 Toxic.mp3"};

const SchemeCase kSchemes[] = {
    // Separators, options off: what the rule has always made, a hidden name refused.
    {"01 - Title.mp3", nullptr, kNone, {}, "- Title.mp3", Now("- Title.mp3"), 1, 0, {}},
    {"01. Title.mp3", nullptr, kNone, {}, "01. Title.mp3",
     "'{D}{N}' was not renamed: the new name '{D}. Title.mp3' would hide the file\n", 0, 1, {}},
    {"016.Paper.mp3", nullptr, kNone, {}, "016.Paper.mp3",
     "'{D}{N}' was not renamed: the new name '{D}.Paper.mp3' would hide the file\n", 0, 1, {}},
    {"01_Title.mp3", nullptr, kNone, {}, "_Title.mp3", Now("_Title.mp3"), 1, 0, {}},
    {"1-01 Title.mp3", nullptr, kNone, {}, "-01 Title.mp3", Now("-01 Title.mp3"), 1, 0, {}},
    {"05 \xe2\x80\x93 Title.mp3", nullptr, kNone, {}, "\xe2\x80\x93 Title.mp3", Now("\xe2\x80\x93 Title.mp3"), 1, 0, {}},
    // Without separators only a name that begins with a digit has a number.
    {"(01) Title.mp3", nullptr, kNone, {}, "(01) Title.mp3", kStill, 0, 0, {}},
    {"CD1 01 Title.mp3", nullptr, kNone, {}, "CD1 01 Title.mp3", kStill, 0, 0, {}},
    // Separators on: the exact table.
    {"01 - Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"01. Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"01_Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"01-Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"1-01 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"1-01 - Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"2.05 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"01 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"01 -.mp3", nullptr, kSeparators, {Skip()}, "01 -.mp3", "", 0, 0, {kNoNameLeft}},
    {"01.mp3", nullptr, kSeparators, {Skip()}, "01.mp3", "", 0, 0, {kNoNameLeft}},
    {"016.Paper.mp3", nullptr, kSeparators, {}, "Paper.mp3", Now("Paper.mp3"), 1, 0, {}},
    // Only one separator goes: a second one left in front still hides the file.
    {"01..Title.mp3", nullptr, kSeparators, {}, "01..Title.mp3",
     "'{D}{N}' was not renamed: the new name '{D}.Title.mp3' would hide the file\n", 0, 1, {}},
    // The schemes of rippers, stores and scene releases.
    {"05 \xe2\x80\x93 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"05 \xe2\x80\x94 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"06) Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"(01) Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"[01] - Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"CD1 01 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"CD 1 - 01 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"Disc 2 - 03 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    {"D2-03 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    // A number after a separator is a disc and track number only when it looks like one.
    {"03-911 Is a Joke.mp3", nullptr, kSeparators, {}, "911 Is a Joke.mp3", Now("911 Is a Joke.mp3"), 1, 0, {}},
    {"1-911 Is a Joke.mp3", nullptr, kSeparators, {}, "911 Is a Joke.mp3", Now("911 Is a Joke.mp3"), 1, 0, {}},
    {"03-4 Minutes.mp3", nullptr, kSeparators, {}, "4 Minutes.mp3", Now("4 Minutes.mp3"), 1, 0, {}},
    {"10-50_cent-in_da_club.mp3", nullptr, kSeparators, {}, "50_cent-in_da_club.mp3",
     Now("50_cent-in_da_club.mp3"), 1, 0, {}},
    {"03.2.0.mp3", nullptr, kSeparators, {}, "2.0.mp3", Now("2.0.mp3"), 1, 0, {}},
    {"01-1979.mp3", nullptr, kSeparators, {}, "1979.mp3", Now("1979.mp3"), 1, 0, {}},
    {"02-99 Luftballons.mp3", nullptr, kSeparators, {}, "99 Luftballons.mp3", Now("99 Luftballons.mp3"), 1, 0, {}},
    // Names that have no number with separators either.
    {"Disco 2000.mp3", nullptr, kSeparators, {}, "Disco 2000.mp3", kStill, 0, 0, {}},
    {"CD Title.mp3", nullptr, kSeparators, {}, "CD Title.mp3", kStill, 0, 0, {}},
    {"(Intro) 01.mp3", nullptr, kSeparators, {}, "(Intro) 01.mp3", kStill, 0, 0, {}},
    // Titles that begin with a number, with and without a track number in front.
    // Without tags the folder is the witness: a number among unnumbered names is the title's.
    {"99 Luftballons.mp3", nullptr, kKeepTitles, {}, "99 Luftballons.mp3", KeptBecause(kNoOtherNumbered), 0, 0, {}},
    {"99 Luftballons.mp3", nullptr, kKeepTitles, {}, "Luftballons.mp3", Now("Luftballons.mp3"), 1, 0, {}, nullptr,
     Tracks(48)},
    {"99 Problems.mp3", nullptr, kBoth, {}, "99 Problems.mp3", KeptBecause(kNoOtherNumbered), 0, 0, {}, nullptr,
     {"Clean.mp3", "Names.mp3", "Only.mp3"}},
    // Tags, where a file has them, decide before its folder does.
    {"99 Problems.mp3", "Problems", kKeepTitles, {}, "Problems.mp3", Now("Problems.mp3"), 1, 0, {}, nullptr,
     {"Clean.mp3", "Names.mp3"}},
    {"12 Song.mp3", "Song", kKeepTitles, {}, "Song.mp3", Now("Song.mp3"), 1, 0, {}, nullptr, kMixtape},
    {"99 Problems.mp3", nullptr, kKeepTitles, {}, "99 Problems.mp3",
     KeptBecause("its number is no track number of its folder"), 0, 0, {}, nullptr, kMixtape},
    {"04 3 Doors Down - Kryptonite.mp3", nullptr, kKeepTitles, {}, "3 Doors Down - Kryptonite.mp3",
     Now("3 Doors Down - Kryptonite.mp3"), 1, 0, {}, nullptr, kMixtape},
    {"04 - 3 Doors Down - Kryptonite.mp3", nullptr, kBoth, {}, "3 Doors Down - Kryptonite.mp3",
     Now("3 Doors Down - Kryptonite.mp3"), 1, 0, {}, nullptr, {"01 - Intro.mp3", "02 - Hey Ya.mp3"}},
    // A sequence with gaps is a sequence; numbers many files share, or far apart, are none.
    {"07 Song.mp3", nullptr, kKeepTitles, {}, "Song.mp3", Now("Song.mp3"), 1, 0, {}, nullptr,
     {"01 A.mp3", "03 B.mp3", "12 C.mp3"}},
    {"1979.mp3", nullptr, kKeepTitles, {}, "1979.mp3", KeptBecause("the numbers in its folder are no track numbers"),
     0, 0, {}, nullptr, {"1999.mp3", "Song.mp3"}},
    {"1979.mp3", nullptr, kKeepTitles, {}, "1979.mp3", KeptBecause("the numbers in its folder are no track numbers"),
     0, 0, {}, nullptr, {"1979 (Live).mp3", "1979 (Demo).mp3"}},
    {"7 Seconds.mp3", nullptr, kKeepTitles, {}, "7 Seconds.mp3",
     KeptBecause("the numbers in its folder are no track numbers"), 0, 0, {}, nullptr,
     {"4 Minutes.mp3", "2 Become 1.mp3", "Clean.mp3", "Names.mp3", "Only.mp3", "Other.mp3"}},
    // 101, 102, ..., 201: disc and track.
    {"102 Song.mp3", nullptr, kKeepTitles, {}, "Song.mp3", Now("Song.mp3"), 1, 0, {}, nullptr,
     {"101 A.mp3", "103 B.mp3", "201 C.mp3"}},
    // The folder's other music types count; other files do not.
    {"02 Song.mp3", nullptr, kKeepTitles, {}, "Song.mp3", Now("Song.mp3"), 1, 0, {}, nullptr,
     {"01 A.flac", "03 B.ogg", "00 cover.jpg"}},
    {"02 Song.mp3", nullptr, kKeepTitles, {}, "02 Song.mp3", KeptBecause(kNoOtherNumbered), 0, 0, {}, nullptr,
     {"01 cover.jpg", "03 notes.txt"}},
    {"99 Luftballons.mp3", "99 Luftballons", kNone, {}, "Luftballons.mp3", Now("Luftballons.mp3"), 1, 0, {}},
    {"99 Luftballons.mp3", "99 Luftballons", kKeepTitles, {}, "99 Luftballons.mp3",
     KeptFor("title", "99 Luftballons"), 0, 0, {}},
    {"99 Luftballons.mp3", "  99 Luftballons ", kBoth, {}, "99 Luftballons.mp3",
     KeptFor("title", "99 Luftballons"), 0, 0, {}},
    {"21 Guns.mp3", "Something Else", kKeepTitles, {}, "Guns.mp3", Now("Guns.mp3"), 1, 0, {}},
    {"1979.mp3", "1979", kKeepTitles, {}, "1979.mp3", KeptFor("title", "1979"), 0, 0, {}},
    {"1979.mp3", nullptr, kKeepTitles, {}, "1979.mp3", KeptBecause(kNoOtherNumbered), 0, 0, {}},
    {"04.mp3", nullptr, kKeepTitles, {Skip()}, "04.mp3", "", 0, 0, {kNoNameLeft}, nullptr, kMixtape},
    {"05 99 Luftballons.mp3", "99 Luftballons", kKeepTitles, {}, "99 Luftballons.mp3",
     Now("99 Luftballons.mp3"), 1, 0, {}},
    {"05 99 LUFTBALLONS.mp3", "99 luftballons", kKeepTitles, {}, "99 LUFTBALLONS.mp3",
     Now("99 LUFTBALLONS.mp3"), 1, 0, {}},
    {"10 10 Years.mp3", "10 Years", kKeepTitles, {}, "10 Years.mp3", Now("10 Years.mp3"), 1, 0, {}},
    {"1 100 Years.mp3", "100 Years", kKeepTitles, {}, "100 Years.mp3", Now("100 Years.mp3"), 1, 0, {}},
    // The whole number: "9" is not the number that begins "99 Luftballons", nor "99" the end of 199.
    {"9 99 Red Balloons.mp3", "99 Luftballons", kKeepTitles, {}, "99 Red Balloons.mp3",
     Now("99 Red Balloons.mp3"), 1, 0, {}},
    {"199 Luftballons.mp3", "99 Luftballons", kKeepTitles, {}, "Luftballons.mp3", Now("Luftballons.mp3"), 1, 0, {}},
    {"01 - 1999.mp3", "1999", kBoth, {}, "1999.mp3", Now("1999.mp3"), 1, 0, {}},
    {"01 Title.mp3", "", kKeepTitles, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}},
    // The tag decides where the number ends, whatever the separators would take.
    {"03-911 Is a Joke.mp3", "911 Is a Joke", kBoth, {}, "911 Is a Joke.mp3", Now("911 Is a Joke.mp3"), 1, 0, {}},
    {"02-99 Luftballons.mp3", "99 Luftballons", kBoth, {}, "99 Luftballons.mp3", Now("99 Luftballons.mp3"), 1, 0, {}},
    {"03-4 Minutes.mp3", "4 Minutes", kBoth, {}, "4 Minutes.mp3", Now("4 Minutes.mp3"), 1, 0, {}},
    {"03.2.0.mp3", "2.0", kBoth, {}, "2.0.mp3", Now("2.0.mp3"), 1, 0, {}},
    {"01-1979.mp3", "1979", kBoth, {}, "1979.mp3", Now("1979.mp3"), 1, 0, {}},
    {"01 - Speak to Me.mp3", "Speak to Me", kKeepTitles, {}, "Speak to Me.mp3", Now("Speak to Me.mp3"), 1, 0, {}},
    // A title found only after the number's run decides nothing: the rule applies as without tags.
    {"10 - Daughtry - 10 Years.mp3", "10 Years", kBoth, {}, "Daughtry - 10 Years.mp3",
     Now("Daughtry - 10 Years.mp3"), 1, 0, {}},
    {"10 - Daughtry - 10 Years.mp3", "10 Years", kKeepTitles, {}, "- Daughtry - 10 Years.mp3",
     Now("- Daughtry - 10 Years.mp3"), 1, 0, {}},
    // A tag that repeats the track number is no title to keep.
    {"01 - So What.mp3", "01 - So What", kKeepTitles, {}, "- So What.mp3", Now("- So What.mp3"), 1, 0, {}},
    {"01 - So What.mp3", "01 - So What", kBoth, {}, "So What.mp3", Now("So What.mp3"), 1, 0, {}},
    // Artists whose names begin with a number keep them.
    {"10cc - 01 - Dreadlock Holiday.mp3", "Dreadlock Holiday", kKeepTitles, {}, "10cc - 01 - Dreadlock Holiday.mp3",
     KeptFor("artist", "10cc"), 0, 0, {}, "10cc"},
    {"10cc - 01 - Dreadlock Holiday.mp3", "Dreadlock Holiday", kSeparators, {}, "cc - 01 - Dreadlock Holiday.mp3",
     Now("cc - 01 - Dreadlock Holiday.mp3"), 1, 0, {}, "10cc"},
    {"50 Cent - 05 - In da Club.mp3", nullptr, kKeepTitles, {}, "50 Cent - 05 - In da Club.mp3",
     KeptFor("artist", "50 cent"), 0, 0, {}, "50 cent"},
    {"311 - Down.mp3", "Down", kBoth, {}, "311 - Down.mp3", KeptFor("artist", "311"), 0, 0, {}, "311"},
    // Tags matched as people tag: case, the characters rippers replace, spaces, a guest or a
    // remaster added to the tag, the first of several artists.
    {"867-5309_Jenny.mp3", "867-5309/Jenny", kBoth, {}, "867-5309_Jenny.mp3", KeptFor("title", "867-5309/Jenny"),
     0, 0, {}, "Tommy Tutone"},
    {"4'33_.mp3", "4'33\"", kBoth, {}, "4'33_.mp3", KeptFor("title", "4'33\""), 0, 0, {}},
    {"4'33.mp3", "4'33\"", kKeepTitles, {}, "4'33.mp3", KeptFor("title", "4'33\""), 0, 0, {}},
    {"24 Preludes, Op. 28 - No. 4 in E minor.mp3", "24 Preludes, Op. 28: No. 4 in E minor", kBoth, {},
     "24 Preludes, Op. 28 - No. 4 in E minor.mp3", KeptFor("title", "24 Preludes, Op. 28: No. 4 in E minor"), 0, 0,
     {}},
    {"03 - 24  preludes, op. 28 No. 4.mp3", "24 Preludes, Op. 28: No. 4", kBoth, {}, "24  preludes, op. 28 No. 4.mp3",
     Now("24  preludes, op. 28 No. 4.mp3"), 1, 0, {}},
    {"01-99_luftballons.mp3", "99 Luftballons", kKeepTitles, {}, "99_luftballons.mp3", Now("99_luftballons.mp3"), 1, 0,
     {}},
    // A folder whose every title begins with a small number after the artist: the title tag keeps
    // it; without tags nothing tells it from a track number.
    {"Artist - 7 Seconds.mp3", "7 Seconds", kBoth, {}, "Artist - 7 Seconds.mp3", kStill, 0, 0, {}, nullptr,
     {"Artist - 4 Minutes.mp3", "Artist - 2 Become 1.mp3"}},
    {"Artist - 7 Seconds.mp3", nullptr, kSeparators, {}, "Artist - Seconds.mp3", Now("Artist - Seconds.mp3"), 1, 0, {},
     nullptr, {"Artist - 4 Minutes.mp3", "Artist - 2 Become 1.mp3"}},
    {"21 Questions.mp3", "21 Questions (feat. Nate Dogg)", kBoth, {}, "21 Questions.mp3",
     KeptFor("title", "21 Questions (feat. Nate Dogg)"), 0, 0, {}},
    {"1999.mp3", "1999 (2019 Remaster)", kKeepTitles, {}, "1999.mp3", KeptFor("title", "1999 (2019 Remaster)"), 0, 0,
     {}},
    {"2000 Light Years from Home.mp3", "2000 Light Years From Home - Remastered 2002", kBoth, {},
     "2000 Light Years from Home.mp3", KeptFor("title", "2000 Light Years From Home - Remastered 2002"), 0, 0, {}},
    {"7 Seconds.mp3", "7 Seconds [Radio Edit]", kKeepTitles, {}, "7 Seconds.mp3",
     KeptFor("title", "7 Seconds [Radio Edit]"), 0, 0, {}},
    {"50 Cent - 21 Questions.mp3", "21 Questions", kBoth, {}, "50 Cent - 21 Questions.mp3",
     KeptFor("artist", "50 Cent feat. Nate Dogg"), 0, 0, {}, "50 Cent feat. Nate Dogg"},
    {"50 Cent - 21 Questions.mp3", "21 Questions", kBoth, {}, "50 Cent - 21 Questions.mp3",
     KeptFor("artist", "50 Cent & Nate Dogg"), 0, 0, {}, "50 Cent & Nate Dogg", {}, nullptr, 4},
    {kManyReplaced.c_str(), kManyQuestions.c_str(), kBoth, {}, kManyReplacedAfter, Now(kManyReplacedAfter), 1, 0, {}},
    // A number that is the artist, after the track number, is the artist's.
    {"02 - 311 - Amber.mp3", "Amber", kBoth, {}, "311 - Amber.mp3", Now("311 - Amber.mp3"), 1, 0, {}, "311"},
    {"02 - 311 - Amber.mp3", "Amber", kKeepTitles, {}, "311 - Amber.mp3", Now("311 - Amber.mp3"), 1, 0, {}, "311"},
    {"09 - 702 - Where My Girls At.mp3", "Where My Girls At", kBoth, {}, "702 - Where My Girls At.mp3",
     Now("702 - Where My Girls At.mp3"), 1, 0, {}, "702"},
    {"10 - 112 - Peaches & Cream.mp3", "Peaches & Cream", kBoth, {}, "112 - Peaches & Cream.mp3",
     Now("112 - Peaches & Cream.mp3"), 1, 0, {}, "112 feat. Someone"},
    // The track number after the artist (and the album) goes with separators.
    {"10cc - 02 - For You and I.mp3", "For You and I", kBoth, {}, "10cc - For You and I.mp3",
     Now("10cc - For You and I.mp3"), 1, 0, {}, "10cc"},
    {"10cc - 01 - Dreadlock Holiday.mp3", "Dreadlock Holiday", kBoth, {}, "10cc - Dreadlock Holiday.mp3",
     Now("10cc - Dreadlock Holiday.mp3"), 1, 0, {}, "10cc"},
    {"10cc - 02 - For You and I.mp3", "For You and I", kBoth, {}, "10cc - 02 - For You and I.mp3",
     KeptFor("artist", "10cc"), 0, 0, {}, "10cc", {}, nullptr, 9},
    {"311 - Transistor - 07 What Was I Thinking.mp3", "What Was I Thinking", kBoth, {},
     "311 - Transistor - What Was I Thinking.mp3", Now("311 - Transistor - What Was I Thinking.mp3"), 1, 0, {}, "311",
     {}, "Transistor", 7},
    {"Artist - Album - 01 Title.mp3", "Title", kBoth, {}, "Artist - Album - Title.mp3",
     Now("Artist - Album - Title.mp3"), 1, 0, {}, "Artist", {}, "Album", 1},
    {"Artist - Album - 01 Title.mp3", "Title", kKeepTitles, {}, "Artist - Album - 01 Title.mp3", kStill, 0, 0, {},
     "Artist", {}, "Album", 1},
    // ... or, without tags, after the text every numbered music file of the folder begins with.
    {"10cc - 02 - For You and I.mp3", nullptr, kSeparators, {}, "10cc - For You and I.mp3",
     Now("10cc - For You and I.mp3"), 1, 0, {}, nullptr, {"10cc - 01 - The Things We Do for Love.mp3",
                                                            "10cc - 03 - Art for Art's Sake.flac", "folder.jpg"}},
    {"The Savage Engine - 04 - Falling Slow.mp3", nullptr, kBoth, {}, "The Savage Engine - Falling Slow.mp3",
     Now("The Savage Engine - Falling Slow.mp3"), 1, 0, {}, nullptr,
     {"The Savage Engine - 01 - Rust.mp3", "The Savage Engine - 02 - Tin.mp3"}},
    {"Artist - Album - 01 Title.mp3", nullptr, kSeparators, {}, "Artist - Album - Title.mp3",
     Now("Artist - Album - Title.mp3"), 1, 0, {}, nullptr, {"Artist - Album - 02 Other.mp3"}},
    {"311 - 02 - Amber.mp3", "Amber", kBoth, {}, "311 - Amber.mp3", Now("311 - Amber.mp3"), 1, 0, {}, nullptr,
     {"311 - 01 - Down.mp3", "311 - 03 - Beautiful Disaster.mp3"}},
    // A shared number that fits the tracks is a disc's, not an artist's to keep.
    {"1 - 02 Title.mp3", nullptr, kSeparators, {}, "02 Title.mp3", Now("02 Title.mp3"), 1, 0, {}, nullptr,
     {"1 - 01 Intro.mp3", "1 - 03 Outro.mp3"}},
    // A title tag found only after a second number decides nothing: that number may be the artist's.
    {"02-112-stay.mp3", "Stay", kBoth, {}, "112-stay.mp3", Now("112-stay.mp3"), 1, 0, {}},
    {"Artist_Album_01_Title.mp3", nullptr, kSeparators, {}, "Artist_Album_Title.mp3",
     Now("Artist_Album_Title.mp3"), 1, 0, {}, nullptr, {"Artist_Album_02_Other.mp3"}},
    // A shared text that ends in no dash, and numbers that do not run, are no track prefix.
    {"Symphony No. 5 in C minor.mp3", nullptr, kSeparators, {}, "Symphony No. 5 in C minor.mp3", kStill, 0, 0, {},
     nullptr, {"Symphony No. 6 in F major.mp3"}},
    {"Artist - 1999.mp3", nullptr, kSeparators, {}, "Artist - 1999.mp3", kStill, 0, 0, {}, nullptr,
     {"Artist - 2000.mp3"}},
    {"10cc - 01 - Dreadlock Holiday.mp3", nullptr, kSeparators, {}, "cc - 01 - Dreadlock Holiday.mp3",
     Now("cc - 01 - Dreadlock Holiday.mp3"), 1, 0, {}, nullptr, {"Other - 02 - Song.mp3"}},
    // Vinyl sides go with separators, when the folder runs A1, A2, B1, ... or the track tag says so.
    {"A1 Second Hand News.mp3", nullptr, kSeparators, {}, "Second Hand News.mp3", Now("Second Hand News.mp3"), 1, 0,
     {}, nullptr, {"A2 Dreams.mp3", "B1 Don't Stop.mp3", "B2 Songbird.mp3"}},
    {"A1 21 Questions.mp3", nullptr, kSeparators, {}, "21 Questions.mp3", Now("21 Questions.mp3"), 1, 0, {}, nullptr,
     {"A2 1999.mp3", "B1 7 Seconds.mp3"}},
    {"C10 - Gold Dust Woman.mp3", nullptr, kBoth, {}, "Gold Dust Woman.mp3", Now("Gold Dust Woman.mp3"), 1, 0, {},
     nullptr, {"A1 Dreams.mp3", "B1 Songbird.mp3", "D3 Silver Springs.mp3"}},
    {"B2 Songbird.mp3", "Songbird", kBoth, {}, "Songbird.mp3", Now("Songbird.mp3"), 1, 0, {}, "Fleetwood Mac", {},
     nullptr, 2},
    {"B2 Songbird.mp3", "Songbird", kBoth, {}, "B2 Songbird.mp3", kStill, 0, 0, {}, "Fleetwood Mac", {}, nullptr, 9},
    {"A1 Title.mp3", nullptr, kBoth, {}, "A1 Title.mp3", kStill, 0, 0, {}, nullptr, {"Intro.mp3", "Outro.mp3"}},
    {"A1 Title.mp3", nullptr, kNone, {}, "A1 Title.mp3", kStill, 0, 0, {}, nullptr, {"A2 Dreams.mp3", "B1 x.mp3"}},
    {"U2 - 02 - One.mp3", "One", kBoth, {}, "U2 - One.mp3", Now("U2 - One.mp3"), 1, 0, {}, "U2", {}, nullptr, 2},
    {"D2-03 Title.mp3", nullptr, kSeparators, {}, "Title.mp3", Now("Title.mp3"), 1, 0, {}, nullptr,
     {"D1-01 A.mp3", "D2-01 B.mp3"}},
    // Both options off: the neighbours change nothing.
    {"10cc - 02 - For You and I.mp3", nullptr, kNone, {}, "cc - 02 - For You and I.mp3",
     Now("cc - 02 - For You and I.mp3"), 1, 0, {}, nullptr, {"10cc - 01 - The Things We Do for Love.mp3"}},
    {"99 Problems.mp3", nullptr, kNone, {}, "Problems.mp3", Now("Problems.mp3"), 1, 0, {}, nullptr, {"Clean.mp3"}},
    // An artist that is only the start of the name's number keeps nothing.
    {"3 - Song.mp3", "Song", kKeepTitles, {}, "Song.mp3", Now("Song.mp3"), 1, 0, {}, "3 Doors Down"},
    {"31 - Down.mp3", nullptr, kBoth, {}, "Down.mp3", Now("Down.mp3"), 1, 0, {}, "311"},
    // A provided name that would hide the file.
    {"07.mp3", nullptr, kNone, {Provide(".hidden")}, "07.mp3",
     "'{D}{N}' was not renamed: the new name '{D}.hidden.mp3' would hide the file\n", 0, 1, {kNoNameLeft}},
};

std::string Expand(std::string text, const std::string& name)
{
    for (std::size_t at; (at = text.find("{N}")) != std::string::npos;)
        text.replace(at, 3, name);
    return text;
}

TEST(RuleOptions, RealNamingSchemes)
{
    for (const SchemeCase& c : kSchemes) {
        SCOPED_TRACE(std::string(c.name) + " options " + std::to_string(c.options) +
                     (c.title ? std::string(" title '") + c.title + "'" : " no title") +
                     (c.artist ? std::string(" artist '") + c.artist + "'" : ""));
        TestDir tree;
        TestDir out;
        tree.create(c.name);
        for (const std::string& neighbour : c.neighbours)
            tree.create(neighbour);
        FakeTitles titles;
        if (c.title || c.artist)
            titles.titles[c.name] = {c.title ? c.title : "", c.artist ? c.artist : "", c.album ? c.album : "", c.track};
        JobState state;
        state.typecode = {false, true, false, false};
        state.rule.separators = (c.options & kSeparators) != 0;
        state.rule.keepTitleNumbers = (c.options & kKeepTitles) != 0;
        ResultsFile results;
        ASSERT_TRUE(results.CreateAt(out / "results.txt", nullptr));
        state.fo = &results;
        ScriptedQuestion question(c.answers);
        Renamer renamer(state, question, RenamerHooks{.titles = &titles});
        EXPECT_TRUE(renamer.HaveFile(tree / c.name));
        ASSERT_TRUE(results.Close(nullptr));
        std::vector<std::string> after = c.neighbours;
        after.push_back(c.after);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(tree.list(), after);
        EXPECT_EQ(TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path()),
                  Expand(c.line, c.name));
        EXPECT_EQ(state.nrenamed, c.renamed);
        EXPECT_EQ(renamer.NotRenamed(), c.notRenamed);
        std::vector<int> questions;
        for (const testing::Asked& asked : question.asked)
            questions.push_back(asked.errorkey);
        EXPECT_EQ(questions, c.questions);
        // Without tags and with both options, no new name begins with a separator.
        if (c.options == kBoth && !c.title && !c.artist && c.renamed == 1) {
            EXPECT_EQ(std::string("-._").find(c.after.front()), std::string::npos) << c.after;
        }
        // The tag is read only when the option asks for it.
        if ((c.options & kKeepTitles) == 0) {
            EXPECT_TRUE(titles.opened.empty());
        }
    }
}

// Without tags, both options do what the separators do in an album's folder whose files run 01,
// 02, ...: every row of the table that separators alone rename, renamed alike, and no new name
// begins with a separator.
TEST(RuleOptions, WithoutTagsBothOptionsRenameAsTheSeparatorsDo)
{
    int rows = 0;
    for (const SchemeCase& c : kSchemes) {
        if (c.options != kSeparators || c.title || c.artist || c.renamed != 1 || !c.neighbours.empty())
            continue;
        SCOPED_TRACE(c.name);
        ++rows;
        TestDir tree;
        tree.create(c.name);
        const std::vector<std::string> album = Tracks(20);
        for (const std::string& neighbour : album)
            tree.create(neighbour);
        FakeTitles titles;
        JobState state;
        state.typecode = {false, true, false, false};
        state.rule.separators = true;
        state.rule.keepTitleNumbers = true;
        ScriptedQuestion question;
        Renamer renamer(state, question, RenamerHooks{.titles = &titles});
        EXPECT_TRUE(renamer.HaveFile(tree / c.name));
        EXPECT_EQ(state.nrenamed, 1);
        EXPECT_TRUE(std::filesystem::exists(tree / c.after));
        EXPECT_EQ(std::string("-._").find(c.after.front()), std::string::npos) << c.after;
    }
    // The filter above found the separators' rows of the table.
    EXPECT_GT(rows, 0);
}

TEST(RuleOptions, OnlyFilesWhoseNameWouldChangeAreOpened)
{
    TestDir tree;
    tree.createAll({"Title.mp3", "01 Song.mp3", "01 Song.txt"});
    FakeTitles titles;
    JobState state;
    state.typecode = {false, true, false, false};
    state.rule.keepTitleNumbers = true;
    ScriptedQuestion question;
    Renamer renamer(state, question, RenamerHooks{.titles = &titles});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    EXPECT_EQ(titles.opened, std::vector<std::string>{"01 Song.mp3"});
}

// Music of types not chosen and names that begin with '-' are counted for the end notes, the same
// whether one folder is worked on at a time or several at once.
TEST(RuleOptions, EndNotesCountWhatEveryFolderFound)
{
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TestDir tree;
        tree.createAll({"a/01 x.m4a", "a/02 y.M4A", "b/03 z.flac", "c/01 - Dash.mp3", "d/02 - Dash.mp3",
                        "d/cover.jpg"});
        JobState state;
        state.typecode = {false, true, false, false};
        ScriptedQuestion question;
        PlannedRenames plan;
        Renamer renamer(state, question, RenamerHooks{.target = &plan, .workers = workers});
        EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
        std::map<std::string, int> found(renamer.OtherTypesFound().begin(), renamer.OtherTypesFound().end());
        EXPECT_EQ(found, (std::map<std::string, int>{{"flac", 1}, {"m4a", 2}}));
        EXPECT_EQ(renamer.DashNames(), 2);
        EXPECT_EQ(renamer.FirstDashName(), "- Dash.mp3");
        EXPECT_EQ(renamer.FirstDashNameWithSeparators(), "Dash.mp3");
    }
    EXPECT_EQ(UnchosenMusicNote(0, {false, true, false, false}, {}, {{"m4a", 2}, {"flac", 1}}, "HOW"),
              "no mp3 file was found; 2 m4a files and 1 flac file were not examined (HOW)");
    EXPECT_EQ(UnchosenMusicNote(1, {false, true, false, false}, {}, {{"m4a", 2}}, "HOW"), "");
}

// The preview's rows: why a file keeps its name, and why one is not renamed.
TEST(RuleOptions, TheListenerHearsTheReasons)
{
    struct Heard final : OutcomeListener {
        void Examined(std::string_view, std::string_view name, std::string_view newName, Outcome outcome,
                      std::string_view reason) override
        {
            rows.push_back(std::string(name) + "|" + std::string(newName) + "|" +
                           std::to_string(static_cast<int>(outcome)) + "|" + std::string(reason));
        }
        std::vector<std::string> rows;
    } heard;
    TestDir tree;
    // "06 Six.mp3" makes 06 and 07 a track sequence that the untagged "07. Seven.mp3" fits.
    tree.createAll({"99 Luftballons.mp3", "07. Seven.mp3", "06 Six.mp3"});
    FakeTitles titles;
    titles.titles["99 Luftballons.mp3"] = {"99 Luftballons", "", "", 0};
    JobState state;
    state.typecode = {false, true, false, false};
    state.rule.keepTitleNumbers = true;
    ScriptedQuestion question;
    Renamer renamer(state, question, RenamerHooks{.listener = &heard, .titles = &titles});
    renamer.HaveFile(tree / "99 Luftballons.mp3");
    renamer.HaveFile(tree / "07. Seven.mp3");
    // An untagged file its folder keeps: the reason names no tag.
    TestDir singles;
    singles.createAll({"99 Problems.mp3", "Clean.mp3"});
    renamer.HaveFile(singles / "99 Problems.mp3");
    EXPECT_EQ(heard.rows,
              (std::vector<std::string>{
                  "99 Luftballons.mp3|99 Luftballons.mp3|0|its title is '99 Luftballons'",
                  "07. Seven.mp3|. Seven.mp3|4|the new name would hide the file",
                  "99 Problems.mp3|99 Problems.mp3|0|no other file in its folder is numbered"}));
}

// The dry run's question names every file that would ask, in walk order with the other lines.
TEST(RuleOptions, DryRunWritesAWouldAskLine)
{
    TestDir tree;
    TestDir out;
    tree.createAll({"a/01 Song.mp3", "a/Song.mp3", "b/07.mp3", "b/08 Eight.mp3"});
    JobState state;
    state.typecode = {false, true, false, false};
    ResultsFile results;
    ASSERT_TRUE(results.CreateAt(out / "results.txt", nullptr));
    state.fo = &results;
    WouldAskQuestion question;
    PlannedRenames plan;
    Renamer renamer(state, question, RenamerHooks{.target = &plan});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    ASSERT_TRUE(results.Close(nullptr));
    const std::string text = TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
    // One line per file, each where the walk met its file.
    const std::string lines[] = {"'{D}a/01 Song.mp3' would ask: '{D}a/Song.mp3' is taken\n",
                                 "'{D}a/Song.mp3' is still '{D}a/Song.mp3'\n",
                                 "'{D}b/07.mp3' would ask: no name is left\n",
                                 "'{D}b/08 Eight.mp3' is now '{D}b/Eight.mp3'\n"};
    std::size_t size = 0;
    for (const std::string& line : lines) {
        EXPECT_NE(text.find(line), std::string::npos) << text;
        size += line.size();
    }
    EXPECT_EQ(text.size(), size) << text;
    EXPECT_EQ(renamer.Questions(), 2);
    EXPECT_EQ(renamer.Skipped(), 2);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a/", "a/01 Song.mp3", "a/Song.mp3", "b/", "b/07.mp3",
                                                      "b/08 Eight.mp3"}));
}

// One check of a provided name, for the job, the dialog and the command line.
TEST(ProvidedName, RefusedAndAcceptedNames)
{
    struct Case {
        std::string name;
        std::string ext;
        NameRefusal refusal;
    };
    const Case cases[] = {
        {"", ".mp3", NameRefusal::kEmpty},
        {"   ", ".mp3", NameRefusal::kEmpty},
        {"", "", NameRefusal::kEmpty},
        {".", "", NameRefusal::kDirectory},
        {"..", "", NameRefusal::kDirectory},
        {".", ".mp3", NameRefusal::kHidden},
        {".Song", ".mp3", NameRefusal::kHidden},
        {"a/b", ".mp3", NameRefusal::kSlash},
        {"/", "", NameRefusal::kSlash},
        {std::string("a\0b", 3), ".mp3", NameRefusal::kNul},
        {"Song", ".mp3", NameRefusal::kNone},
        {" Song ", ".mp3", NameRefusal::kNone},
        {"Song.", ".mp3", NameRefusal::kNone},
        {"-Song", ".mp3", NameRefusal::kNone},
        {"x", "", NameRefusal::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.name + "' + '" + c.ext + "'");
        EXPECT_EQ(CheckNewName(c.name, c.ext), c.refusal);
        EXPECT_EQ(UnusableNameReason(c.name, c.ext).empty(), c.refusal == NameRefusal::kNone);
    }
    EXPECT_EQ(UnusableNameReason(".Song", ".mp3"), "A name that begins with '.' would hide the file.");
}

} // namespace
} // namespace pelrin
