// The rule's options on the names music collections have: separators after the number and the
// schemes of rippers and stores, titles and artists that begin with a number (the tags), names
// that would be hidden, and the one check of a new name that the job, the dialog and the command
// line share.

#include "engine/filename.h"
#include "engine/musictypes.h"
#include "engine/plan.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "engine/titles.h"

#include <gtest/gtest.h>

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
    {"03.2.0.mp3", nullptr, kSeparators, {}, "2.0.mp3", Now("2.0.mp3"), 1, 0, {}},
    {"01-1979.mp3", nullptr, kSeparators, {}, "1979.mp3", Now("1979.mp3"), 1, 0, {}},
    {"02-99 Luftballons.mp3", nullptr, kSeparators, {}, "99 Luftballons.mp3", Now("99 Luftballons.mp3"), 1, 0, {}},
    // Names that have no number with separators either.
    {"Disco 2000.mp3", nullptr, kSeparators, {}, "Disco 2000.mp3", kStill, 0, 0, {}},
    {"CD Title.mp3", nullptr, kSeparators, {}, "CD Title.mp3", kStill, 0, 0, {}},
    {"(Intro) 01.mp3", nullptr, kSeparators, {}, "(Intro) 01.mp3", kStill, 0, 0, {}},
    // Titles that begin with a number, with and without a track number in front.
    {"99 Luftballons.mp3", nullptr, kKeepTitles, {}, "Luftballons.mp3", Now("Luftballons.mp3"), 1, 0, {}},
    {"99 Luftballons.mp3", "99 Luftballons", kNone, {}, "Luftballons.mp3", Now("Luftballons.mp3"), 1, 0, {}},
    {"99 Luftballons.mp3", "99 Luftballons", kKeepTitles, {}, "99 Luftballons.mp3",
     KeptFor("title", "99 Luftballons"), 0, 0, {}},
    {"99 Luftballons.mp3", "  99 Luftballons ", kBoth, {}, "99 Luftballons.mp3",
     KeptFor("title", "99 Luftballons"), 0, 0, {}},
    {"21 Guns.mp3", "Something Else", kKeepTitles, {}, "Guns.mp3", Now("Guns.mp3"), 1, 0, {}},
    {"1979.mp3", "1979", kKeepTitles, {}, "1979.mp3", KeptFor("title", "1979"), 0, 0, {}},
    {"1979.mp3", nullptr, kKeepTitles, {Skip()}, "1979.mp3", "", 0, 0, {kNoNameLeft}},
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
    {"10cc - 01 - Dreadlock Holiday.mp3", "Dreadlock Holiday", kBoth, {}, "10cc - 01 - Dreadlock Holiday.mp3",
     KeptFor("artist", "10cc"), 0, 0, {}, "10cc"},
    {"10cc - 01 - Dreadlock Holiday.mp3", "Dreadlock Holiday", kSeparators, {}, "cc - 01 - Dreadlock Holiday.mp3",
     Now("cc - 01 - Dreadlock Holiday.mp3"), 1, 0, {}, "10cc"},
    {"50 Cent - 05 - In da Club.mp3", nullptr, kKeepTitles, {}, "50 Cent - 05 - In da Club.mp3",
     KeptFor("artist", "50 cent"), 0, 0, {}, "50 cent"},
    {"311 - Down.mp3", "Down", kBoth, {}, "311 - Down.mp3", KeptFor("artist", "311"), 0, 0, {}, "311"},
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
        FakeTitles titles;
        if (c.title || c.artist)
            titles.titles[c.name] = {c.title ? c.title : "", c.artist ? c.artist : ""};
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
        EXPECT_EQ(tree.list(), std::vector<std::string>{c.after});
        EXPECT_EQ(TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path()),
                  Expand(c.line, c.name));
        EXPECT_EQ(state.nrenamed, c.renamed);
        EXPECT_EQ(renamer.NotRenamed(), c.notRenamed);
        std::vector<int> questions;
        for (const testing::Asked& asked : question.asked)
            questions.push_back(asked.errorkey);
        EXPECT_EQ(questions, c.questions);
        // The tag is read only when the option asks for it.
        EXPECT_EQ(titles.opened.empty(), (c.options & kKeepTitles) == 0);
    }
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
    tree.createAll({"99 Luftballons.mp3", "07. Seven.mp3"});
    FakeTitles titles;
    titles.titles["99 Luftballons.mp3"] = {"99 Luftballons", ""};
    JobState state;
    state.typecode = {false, true, false, false};
    state.rule.keepTitleNumbers = true;
    ScriptedQuestion question;
    Renamer renamer(state, question, RenamerHooks{.listener = &heard, .titles = &titles});
    renamer.HaveFile(tree / "99 Luftballons.mp3");
    renamer.HaveFile(tree / "07. Seven.mp3");
    EXPECT_EQ(heard.rows,
              (std::vector<std::string>{
                  "99 Luftballons.mp3|99 Luftballons.mp3|0|its title is '99 Luftballons'",
                  "07. Seven.mp3|. Seven.mp3|4|the new name would hide the file"}));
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
