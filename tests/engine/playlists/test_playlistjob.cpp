// Playlists, cue sheets and files named like a track through whole jobs and undos, as the faces
// run them (RunJob, RunUndo): every format and form of entry in one tree, each bad playlist, the
// followers, the dry run against the job, and the undo of a playlist edited since the job.

#include "engine/job/jobflow.h"
#include "engine/journal/journal.h"
#include "engine/journal/journalreader.h"
#include "engine/playlists/entrylocation.h"
#include "engine/playlists/playlistformat.h"
#include "engine/playlists/safereplace.h"
#include "engine/job/plan.h"
#include "engine/results/resultsoutput.h"
#include "engine/undo/undoflow.h"
#include "engine/scriptedquestion.h"
#include "support/testhome.h"
#include "engine/testdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::ScriptedQuestion;
using testing::TestDir;

class StringOutput final : public ResultsOutput {
public:
    bool Reserve(std::size_t) override { return true; }
    bool Commit() override
    {
        text += Pending();
        Pending().clear();
        return true;
    }
    std::string text;
};

class JobFaceForTest final : public JobFace {
public:
    void Refuse(JobRefusal, const std::string& what, const std::string& reason) override
    {
        refused = what + ": " + reason;
    }
    ResultsOutput* OpenResults(const JobState&, FileIdentity*) override { return &out; }
    ConflictQuestion& Question() override { return question; }
    void Walk(Renamer& renamer, const std::string& top) override
    {
        if (duringWalk)
            duringWalk();
        renamer.ScanDirectoryTree(top);
    }
    bool CloseResults() override { return true; }
    void Finish(const JobEnd&) override {}

    std::function<void()> duringWalk;
    std::string refused;
    StringOutput out;
    ScriptedQuestion question;
};

class UndoFaceForTest final : public UndoFace {
public:
    void Refuse(UndoRefusal, const std::string& text) override { refused = text; }
    void Warn(const std::string&) override {}
    bool ConfirmSameDrive(const Journal&, const std::string&) override { return false; }
    bool Confirm(const Journal&, const std::string&) override { return true; }
    bool ConfirmPassingOver(const Journal&, const std::string&) override { return false; }
    ResultsOutput* OpenResults(const Journal&) override { return &out; }
    bool ConfirmChanged(const std::vector<std::string>& names, const std::string& question) override
    {
        asked.push_back(question);
        askedAbout = names;
        return changedAnswer;
    }
    void Finish(const Journal&, const UndoResult&) override {}

    bool changedAnswer = false;
    std::vector<std::string> asked;
    std::vector<std::string> askedAbout;
    std::string refused;
    StringOutput out;
};

// Runs a job over top (mp3 files, playlists on); its results text.
std::string RunPlaylistJob(const std::string& top, const std::function<void()>& duringWalk = {},
                           bool dryRun = false, std::vector<std::string> folders = {})
{
    JobRequest request;
    request.topDir = top;
    request.typecode = {false, true, false, false};
    request.rule.playlists = true;
    request.playlistFolders = std::move(folders);
    PlannedRenames plan;
    request.dryRun = dryRun;
    request.target = dryRun ? &plan : nullptr;
    JobFaceForTest face;
    face.duringWalk = duringWalk;
    JobState state;
    EXPECT_EQ(RunJob(request, face, state), JobOutcome::kRan) << face.refused;
    return face.out.text;
}

// Undoes the last job; its results text.
std::string UndoLastJob(bool changedAnswer = false, std::vector<std::string>* asked = nullptr)
{
    UndoRequest request;
    request.journalDir = JournalDirectory();
    request.confirmed = true;
    UndoFaceForTest face;
    face.changedAnswer = changedAnswer;
    JobState state;
    EXPECT_EQ(RunUndo(request, face, state), UndoOutcome::kRan) << face.refused;
    if (asked)
        *asked = face.asked;
    return face.out.text;
}

// The lines of text that are of the playlists' and followers' kinds (not "is now", "is still").
std::vector<std::string> FollowingLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.find("' follows its track as '") != std::string::npos ||
            line.find("' does not follow its track to '") != std::string::npos ||
            line.find("' was updated: ") != std::string::npos ||
            line.find("' was not updated: ") != std::string::npos)
            lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Every entry of the playlist at path that names a file under top names one that exists (in
// either reading of '\').
void ExpectNoBrokenEntry(const std::string& path, const std::string& top)
{
    const std::string content = TestDir::ReadFile(path);
    const PlaylistFormat format = *PlaylistFormatOf(path);
    const std::string folder = path.substr(0, path.rfind('/'));
    const EntryContext context{.folder = folder,
                               .format = format,
                               .latin1 = format == PlaylistFormat::kM3u && !IsUtf8(content)};
    for (const EntrySpan& span : FindEntries(format, content)) {
        const std::string entry = content.substr(span.begin, span.end - span.begin);
        bool named = false;
        bool exists = false;
        for (bool backslashes : {false, true}) {
            const auto location = ResolveEntry(entry, context, backslashes);
            if (location && location->path.starts_with(top + "/")) {
                named = true;
                exists = exists || Exists(location->path);
            }
        }
        EXPECT_TRUE(!named || exists) << path << " names a missing file: " << entry;
    }
}

struct PlaylistRow {
    const char* what;
    std::string path;      // relative to the tree
    std::string before;    // {T} stands for the tree's absolute path
    std::string after;
};

std::string WithTop(std::string text, const std::string& top)
{
    for (std::size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at))
        text.replace(at, 3, top);
    return text;
}

// One tree with every format and form of entry: after the job, each playlist holds exactly the
// bytes expected (so nothing outside the changed entries changed) and names no missing file;
// after the undo, every playlist and file is as before, byte for byte.
TEST(PlaylistJob, EveryFormatFollowsTheRenamesAndComesBackWithTheUndo)
{
    test::FreshHome();
    TestDir tree;
    tree.createAll({"al/01 A.mp3", "al/02 B.mp3", "al/Kept.mp3", "al/03 Caf\xC3\xA9.mp3",
                    "al2/01 X.mp3", "al2/sub/04 Z.mp3", "al2/05 W.ogg"});
    const std::string top = tree.path();
    const PlaylistRow rows[] = {
        {"m3u8, EXTINF, relative, stream, file not renamed", "al/album.m3u8",
         "#EXTM3U\n#EXTINF:1,A\n01 A.mp3\n#EXTINF:2,B\n02 B.mp3\nKept.mp3\nhttp://radio/01 A.mp3\n../al2/05 W.ogg\n",
         "#EXTM3U\n#EXTINF:1,A\nA.mp3\n#EXTINF:2,B\nB.mp3\nKept.mp3\nhttp://radio/01 A.mp3\n../al2/05 W.ogg\n"},
        {"m3u8 with BOM, CRLF and backslashes", "al/windows.m3u8",
         "\xEF\xBB\xBF..\\al2\\01 X.mp3\r\n..\\al2\\sub\\04 Z.mp3\r\n01 A.mp3",
         "\xEF\xBB\xBF..\\al2\\X.mp3\r\n..\\al2\\sub\\Z.mp3\r\nA.mp3"},
        {"Latin-1 m3u", "al/latin.m3u", "#EXTM3U\n03 Caf\xE9.mp3\n", "#EXTM3U\nCaf\xE9.mp3\n"},
        {"absolute paths, one outside the job", "library.m3u",
         "{T}/al/01 A.mp3\n{T}/al2/sub/04 Z.mp3\n/elsewhere/01 Q.mp3\n",
         "{T}/al/A.mp3\n{T}/al2/sub/Z.mp3\n/elsewhere/01 Q.mp3\n"},
        {"pls with a URL and a relative path", "urls.pls",
         "[playlist]\nFile1=file://{T}/al/02%20B.mp3\nTitle1=02 B\nFile2=al2/01 X.mp3\nNumberOfEntries=2\n",
         "[playlist]\nFile1=file://{T}/al/B.mp3\nTitle1=02 B\nFile2=al2/X.mp3\nNumberOfEntries=2\n"},
        {"xspf with percent-encoded URLs", "list.xspf",
         "<playlist><trackList><track><location>al/03%20Caf%C3%A9.mp3</location></track>"
         "<track><location>file://{T}/al2/01%20X.mp3</location></track></trackList></playlist>\n",
         "<playlist><trackList><track><location>al/Caf%C3%A9.mp3</location></track>"
         "<track><location>file://{T}/al2/X.mp3</location></track></trackList></playlist>\n"},
        {"cue sheet", "al2/sub/disc.cue",
         "REM DATE 1999\nFILE \"04 Z.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "REM DATE 1999\nFILE \"Z.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
    };
    for (const PlaylistRow& row : rows)
        tree.create(row.path, WithTop(row.before, top));
    const std::vector<std::string> listing = tree.list();

    const std::string lines = RunPlaylistJob(top);

    for (const PlaylistRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(tree.read(row.path), WithTop(row.after, top));
        ExpectNoBrokenEntry(tree / row.path, top);
    }
    EXPECT_NE(lines.find("'" + top + "/al/album.m3u8' was updated: 2 entries\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'" + top + "/al/latin.m3u' was updated: 1 entry\n"), std::string::npos) << lines;

    const std::string undone = UndoLastJob();

    for (const PlaylistRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(tree.read(row.path), WithTop(row.before, top));
    }
    EXPECT_EQ(tree.list(), listing);
    EXPECT_NE(undone.find("'" + top + "/urls.pls' has its content from before the job back\n"),
              std::string::npos) << undone;
}

// The mode and owner of an updated playlist are kept, and so is a playlist folder outside the
// tree (--playlists-in) updated under the same rules.
TEST(PlaylistJob, APlaylistFolderOutsideTheTreeIsUpdatedWithItsModeKept)
{
    test::FreshHome();
    TestDir tree;
    TestDir player;
    tree.create("al/01 A.mp3");
    player.create("lists/mix.m3u", tree / "al/01 A.mp3\n");
    ::chmod((player / "lists/mix.m3u").c_str(), 0640);

    RunPlaylistJob(tree.path(), {}, false, {player.path()});

    EXPECT_EQ(player.read("lists/mix.m3u"), tree / "al/A.mp3\n");
    struct stat st;
    ASSERT_EQ(::stat((player / "lists/mix.m3u").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    UndoLastJob();
    EXPECT_EQ(player.read("lists/mix.m3u"), tree / "al/01 A.mp3\n");
}

void AppendTo(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

TestDir* g_changeTree = nullptr;
void ChangeBeforeReplace(int, const char* name)
{
    if (std::string(name) == "bad.m3u")
        AppendTo(*g_changeTree / "al/bad.m3u", "#added by a player\n");
}

// Each playlist the job may not update is left as it was (or as another program left it), with a
// line that says why, and the job goes on: its music is renamed and the good playlist updated.
TEST(PlaylistJob, ABadPlaylistIsLeftAsItIsWithItsLineAndTheJobGoesOn)
{
    struct Row {
        const char* what;
        std::function<void(TestDir&)> setUp;       // makes al/bad.m3u
        std::function<void(TestDir&)> duringWalk;  // what another program does meanwhile
        bool hook;                                 // changed right before it would be replaced
        const char* reason;
        std::string after;                         // al/bad.m3u's bytes afterwards (through a link)
    };
    const std::string names = "01 A.mp3\n";
    const std::string huge = std::string(70 * 1024, 'x') + "\n01 A.mp3\n";
    const std::string binary = std::string("01 A.mp3\n\0\x01\x02", 12);
    const Row rows[] = {
        {"a symbolic link", [&](TestDir& t) { t.create("real.txt", names);
                                              t.create("al/bad.m3u -> ../real.txt"); },
         {}, false, "it is a symbolic link", names},
        {"read-only", [&](TestDir& t) { t.create("al/bad.m3u", names);
                                        ::chmod((t / "al/bad.m3u").c_str(), 0444); },
         {}, false, "it cannot be written: it is read-only", names},
        {"changed during the job", [&](TestDir& t) { t.create("al/bad.m3u", names); },
         [](TestDir& t) { AppendTo(t / "al/bad.m3u", "#added\n"); }, false,
         kChangedDuringJob, names + "#added\n"},
        {"changed right before its replacement", [&](TestDir& t) { t.create("al/bad.m3u", names); },
         {}, true, kChangedDuringJob, names + "#added by a player\n"},
        {"binary", [&](TestDir& t) { t.create("al/bad.m3u", binary); }, {}, false,
         "it is not text: it holds a NUL byte", binary},
        {"a line over 64 KiB", [&](TestDir& t) { t.create("al/bad.m3u", huge); }, {}, false,
         "it is not text: a line is longer than 64 KiB", huge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::FreshHome();
        TestDir tree;
        tree.createAll({"al/01 A.mp3", "al/02 B.mp3"});
        tree.create("al/good.m3u", "02 B.mp3\n");
        row.setUp(tree);
        g_changeTree = &tree;
        SetBeforeReplaceHookForTesting(row.hook ? &ChangeBeforeReplace : nullptr);

        const std::string lines = RunPlaylistJob(tree.path(), [&] {
            if (row.duringWalk)
                row.duringWalk(tree);
        });
        SetBeforeReplaceHookForTesting(nullptr);

        EXPECT_NE(lines.find("'" + tree.path() + "/al/bad.m3u' was not updated: " + row.reason + "\n"),
                  std::string::npos) << lines;
        EXPECT_EQ(tree.read("al/bad.m3u"), row.after);
        EXPECT_TRUE(Exists(tree / "al/A.mp3"));
        EXPECT_EQ(tree.read("al/good.m3u"), "B.mp3\n");
        // No new file was left beside it.
        for (const std::string& entry : tree.list())
            EXPECT_EQ(entry.find(".pelrin-"), std::string::npos) << entry;
    }
}

// Files named like a track take its new name; one whose new name is taken keeps its name with a
// line; a cue sheet that follows its track is also updated; the undo gives all their names and
// bytes back.
TEST(PlaylistJob, FilesNamedLikeTheTrackFollowItAndComeBack)
{
    test::FreshHome();
    TestDir tree;
    tree.createAll({"al/01 A.mp3", "al/01 A.lrc", "al/01 A.JPG", "al/02 B.mp3", "al/02 B.lrc",
                    "al/B.lrc", "al/01 A.flac.txt", "al/03 C.mp3", "al/cover.jpg"});
    tree.create("al/01 A.cue", "FILE \"01 A.mp3\" MP3\n");
    const std::vector<std::string> listing = tree.list();

    const std::string lines = RunPlaylistJob(tree.path());

    EXPECT_EQ(tree.list(), (std::vector<std::string>{"al/", "al/01 A.flac.txt", "al/02 B.lrc", "al/A.JPG",
                                                     "al/A.cue", "al/A.lrc", "al/A.mp3", "al/B.lrc",
                                                     "al/B.mp3", "al/C.mp3", "al/cover.jpg"}));
    EXPECT_EQ(tree.read("al/A.cue"), "FILE \"A.mp3\" MP3\n");
    const std::string d = tree.path() + "/al/";
    EXPECT_NE(lines.find("'" + d + "01 A.lrc' follows its track as '" + d + "A.lrc'\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'" + d + "02 B.lrc' does not follow its track to '" + d +
                         "B.lrc': the name is taken\n"), std::string::npos) << lines;
    // The cue sheet, updated and renamed in one step, has both lines.
    EXPECT_NE(lines.find("'" + d + "01 A.cue' was updated: 1 entry\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'" + d + "01 A.cue' follows its track as '" + d + "A.cue'\n"),
              std::string::npos) << lines;

    UndoLastJob();

    EXPECT_EQ(tree.list(), listing);
    EXPECT_EQ(tree.read("al/01 A.cue"), "FILE \"01 A.mp3\" MP3\n");
}

// The dry run lists the same playlist edits and followers as the job, and changes nothing.
TEST(PlaylistJob, TheDryRunListsWhatTheJobDoes)
{
    test::FreshHome();
    TestDir tree;
    tree.createAll({"al/01 A.mp3", "al/01 A.lrc", "al/02 B.mp3", "al/02 B.jpg", "al/B.jpg",
                    "al2/03 C.mp3"});
    tree.create("al/album.m3u8", "01 A.mp3\n02 B.mp3\n../al2/03 C.mp3\n");
    tree.create("all.pls", "File1=al/02 B.mp3\n");
    tree.create("al/bin.m3u", std::string("01 A.mp3\0", 9));
    const std::vector<std::string> listing = tree.list();
    const std::string album = tree.read("al/album.m3u8");

    const std::vector<std::string> planned = FollowingLines(RunPlaylistJob(tree.path(), {}, true));
    EXPECT_EQ(tree.list(), listing);
    EXPECT_EQ(tree.read("al/album.m3u8"), album);
    const std::vector<std::string> done = FollowingLines(RunPlaylistJob(tree.path()));

    EXPECT_EQ(planned, done);
    EXPECT_EQ(done.size(), 5u) << ::testing::PrintToString(done);
}

// A playlist edited after the job is asked about; No leaves the user's edit, Yes gives back the
// bytes from before the job. A playlist still as the job left it comes back unasked.
TEST(PlaylistJob, APlaylistEditedSinceTheJobComesBackWholeOnlyWhenTheUserSaysSo)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        test::FreshHome();
        TestDir tree;
        tree.createAll({"al/01 A.mp3", "al/02 B.mp3"});
        tree.create("al/edited.m3u", "01 A.mp3\n");
        tree.create("al/untouched.m3u", "02 B.mp3\n");
        RunPlaylistJob(tree.path());
        // The user points the entry at another file: the same size as what the job wrote.
        ASSERT_EQ(tree.read("al/edited.m3u"), "A.mp3\n");
        std::ofstream(tree / "al/edited.m3u", std::ios::binary) << "B.mp3\n";

        std::vector<std::string> asked;
        const std::string lines = UndoLastJob(yes, &asked);

        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(tree.read("al/untouched.m3u"), "02 B.mp3\n");
        EXPECT_EQ(tree.read("al/edited.m3u"), yes ? "01 A.mp3\n" : "B.mp3\n");
        if (!yes) {
            EXPECT_NE(lines.find("edited.m3u' was not given its content from before the job back: it "
                                 "was edited after the job, and you did not say to give it back\n"),
                      std::string::npos) << lines;
        }
        EXPECT_TRUE(Exists(tree / "al/01 A.mp3"));
    }
}

} // namespace
} // namespace pelrin
