// The walk over a directory tree: order, rechecks, unreadable directories, symbolic links, names
// that are not UTF-8, and the status lines.

#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "platform/os/dirlisting.h"
#include "platform/os/handles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace pelrin {
namespace {

using testing::Answer;
using testing::Provide;
using testing::RecordingStatusLine;
using testing::ScriptedQuestion;
using testing::TestDir;

constexpr std::array<bool, 4> kMp3{false, true, false, false};

// A listing that delivers names in sorted byte order and reads the directory afresh for every
// entry, as a file system that keeps its names sorted does: a file renamed to a name that sorts
// after the current one comes up again. It lists real directories, so the renames are real.
class SortedRescanSource : public DirectorySource {
public:
    std::unique_ptr<DirectoryListing> Open(int parentFd, const char* name,
                                           bool followSymlink) override
    {
        FdHandle fd(::openat(parentFd, name,
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followSymlink ? 0 : O_NOFOLLOW)));
        if (!fd)
            return nullptr;
        return std::make_unique<Listing>(std::move(fd));
    }

private:
    class Listing : public DirectoryListing {
    public:
        explicit Listing(FdHandle fd) : m_fd(std::move(fd)) {}

        bool Next(ListedEntry* entry) override
        {
            DirHandle dir(::fdopendir(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY)));
            if (!dir)
                return false;
            bool found = false;
            std::string best;
            unsigned char bestType = DT_UNKNOWN;
            while (const dirent* e = ::readdir(dir.get())) {
                const std::string name = e->d_name;
                if ((!m_started || name > m_last) && (!found || name < best)) {
                    found = true;
                    best = name;
                    bestType = e->d_type;
                }
            }
            if (!found)
                return false;
            m_started = true;
            m_last = best;
            entry->name = m_last.c_str();
            entry->type = bestType;
            return true;
        }

        int Fd() const override { return m_fd.get(); }

    private:
        FdHandle m_fd;
        std::string m_last;
        bool m_started = false;
    };
};

// Fixed entries for the top directory (which must exist: renames and looks work relative to it);
// every directory below it lists as empty. Records the paths it was asked to open.
class FixedSource : public DirectorySource {
public:
    FixedSource(std::string path, std::vector<ListedEntry> entries)
        : m_path(std::move(path)), m_entries(std::move(entries))
    {
    }

    std::unique_ptr<DirectoryListing> Open(int parentFd, const char* name, bool) override
    {
        const bool top = parentFd == AT_FDCWD;
        std::string path = name;
        if (!top)
            path = opened.front() + (opened.front().back() == '/' ? "" : "/") + name;
        opened.push_back(path);
        FdHandle fd(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return nullptr;
        return std::make_unique<Listing>(std::move(fd), top ? m_entries : m_none);
    }

    std::vector<std::string> opened;

private:
    class Listing : public DirectoryListing {
    public:
        Listing(FdHandle fd, const std::vector<ListedEntry>& entries)
            : m_fd(std::move(fd)), m_entries(entries)
        {
        }
        bool Next(ListedEntry* entry) override
        {
            if (m_next == m_entries.size())
                return false;
            *entry = m_entries[m_next++];
            return true;
        }
        int Fd() const override { return m_fd.get(); }

    private:
        FdHandle m_fd;
        const std::vector<ListedEntry>& m_entries;
        std::size_t m_next = 0;
    };

    std::string m_path;
    std::vector<ListedEntry> m_entries;
    std::vector<ListedEntry> m_none;
};

// One job over a temporary tree, with its results file outside the tree.
class WalkJob {
public:
    explicit WalkJob(std::vector<Answer> answers = {}) : question(std::move(answers))
    {
        state.typecode = kMp3;
        state.SBox = {&status1, &status2};
        EXPECT_TRUE(results.CreateAt(out / "results.txt", nullptr));
        state.fo = &results;
    }

    // The whole results file, with the tree's path written as "{D}".
    std::string Results()
    {
        EXPECT_TRUE(results.Close(nullptr));
        state.fo = nullptr;
        return TestDir::ReadWithDirAsPlaceholder(out / "results.txt", tree.path());
    }

    TestDir tree;
    TestDir out;
    JobState state;
    ScriptedQuestion question;
    RecordingStatusLine status1;
    RecordingStatusLine status2;
    ResultsFile results;
};

// The "is still" lines that a walk over dir gives for names that begin with no digit, built
// independently from readdir's order: files where they are listed, each subdirectory's lines
// in its place. lines maps a name of dir to its lines; names not in it give none.
std::string ExpectedInReaddirOrder(const std::string& dir, const std::string& rel,
                                   const std::map<std::string, std::string>& lines)
{
    std::string out;
    for (const std::string& name : TestDir::ReaddirOrder(dir)) {
        const auto it = lines.find(rel + name);
        if (it != lines.end())
            out += it->second;
        struct stat st;
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out += ExpectedInReaddirOrder(dir + "/" + name, rel + name + "/", lines);
    }
    return out;
}

std::string Still(const std::string& rel)
{
    return "'{D}" + rel + "' is still '{D}" + rel + "'\n";
}

// A listing read to its end lets its buffer go but stays open: a folder worker opens the folders
// it found through its descriptor long after. Reading on after the end stays at the end, with no
// error; the folders it found open through it.
TEST(TreeWalk, AListingReadToItsEndKeepsItsDescriptor)
{
    TestDir tree;
    tree.createAll({"sub/a.mp3", "b.mp3"});
    std::unique_ptr<DirectoryListing> listing = SystemDirectories().Open(AT_FDCWD, tree.path().c_str(), true);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> names;
    ListedEntry entry;
    while (listing->Next(&entry))
        names.emplace_back(entry.name);
    EXPECT_EQ(names.size(), 4u);   // ".", "..", "sub" and "b.mp3"
    for (int again = 0; again < 2; ++again) {
        EXPECT_FALSE(listing->Next(&entry));
        EXPECT_FALSE(listing->NextDelivered(&entry));
        EXPECT_EQ(listing->Error(), 0);
    }
    std::unique_ptr<DirectoryListing> sub = SystemDirectories().Open(listing->Fd(), "sub", false);
    ASSERT_NE(sub, nullptr);
    std::vector<std::string> inside;
    while (sub->Next(&entry))
        inside.emplace_back(entry.name);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "a.mp3"), inside.end());
}

TEST(TreeWalk, FilesAndSubdirectoriesInListingOrderDepthFirst)
{
    WalkJob job;
    const std::vector<std::string> files = {
        "a.mp3", "b.MP3", "z.mp3", "A/c.mp3", "A/d.mp3", "A/B/e.mp3", "A/B/C/f.mp3",
        "A/x.mp3", "M/g.mp3", "M/N/h.mp3", "\xc3(/\xff\xfe.mp3", "01 Live/Title.mp3",
        "back\\slash.mp3"};
    job.tree.createAll(files);
    job.tree.createAll({"note.txt", "A/cover.jpg", "empty/", "A/B/C/D/"});
    Renamer renamer(job.state, job.question);
    EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path()));

    std::map<std::string, std::string> lines;
    for (const std::string& f : files)
        lines[f] = Still(f);
    EXPECT_EQ(job.Results(), ExpectedInReaddirOrder(job.tree.path(), "", lines));

    // The status lines get new counts only when the screen can show them (at most every 100 ms)
    // and once at the end, not after each of the 15 file entries.
    const std::size_t entries = files.size() + 2;
    ASSERT_FALSE(job.status1.texts.empty());
    EXPECT_LT(job.status1.texts.size(), entries);
    EXPECT_EQ(job.status2.texts.size(), job.status1.texts.size());
    EXPECT_EQ(job.status1.texts.back(), "Files found\nincluding rechecks = 13");
    EXPECT_EQ(job.status2.texts.back(), "Files renamed = 0");
    EXPECT_EQ(job.state.nexamined, 13);
    // The directories keep their names, "01 Live" included.
    EXPECT_EQ(job.tree.list().size(), files.size() + 2 + 9);
}

TEST(TreeWalk, AFileMetAgainAfterItsRenameIsCountedAgain)
{
    // Sorted order, as the listing gives it: "01 Live", "12 34 Song.mp3", "123.mp3",
    // "131416 Joe35.mp3", "Abc.mp3". Each renamed name sorts after the current one and comes up
    // again; "12 34 Song.mp3" and the provided "45 Again" lose their digits a second time.
    WalkJob job({Provide("45 Again")});
    job.tree.createAll({"131416 Joe35.mp3", "12 34 Song.mp3", "Abc.mp3", "123.mp3",
                        "01 Live/02 Track.mp3"});
    SortedRescanSource source;
    Renamer renamer(job.state, job.question, {&source});
    EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path()));
    EXPECT_EQ(job.Results(),
              "'{D}01 Live/02 Track.mp3' is now '{D}01 Live/Track.mp3'\n"
              "'{D}01 Live/Track.mp3' is still '{D}01 Live/Track.mp3'\n"
              "'{D}12 34 Song.mp3' is now '{D}34 Song.mp3'\n"
              "'{D}123.mp3' is now '{D}45 Again.mp3'\n"
              "'{D}131416 Joe35.mp3' is now '{D}Joe35.mp3'\n"
              "'{D}34 Song.mp3' is now '{D}Song.mp3'\n"
              "'{D}45 Again.mp3' is now '{D}Again.mp3'\n"
              "'{D}Abc.mp3' is still '{D}Abc.mp3'\n"
              "'{D}Again.mp3' is still '{D}Again.mp3'\n"
              "'{D}Joe35.mp3' is still '{D}Joe35.mp3'\n"
              "'{D}Song.mp3' is still '{D}Song.mp3'\n");
    EXPECT_EQ(job.state.nexamined, 11);
    EXPECT_EQ(job.state.nrenamed, 6);
    EXPECT_EQ(job.status1.texts.back(), "Files found\nincluding rechecks = 11");
    EXPECT_EQ(job.status2.texts.back(), "Files renamed = 6");
    EXPECT_EQ(job.tree.list(), (std::vector<std::string>{"01 Live/", "01 Live/Track.mp3", "Abc.mp3",
                                                         "Again.mp3", "Joe35.mp3", "Song.mp3"}));
}

// With a rule option on, the folder's names are read before its renames: a name the job gave,
// met again by the listing, is passed over and keeps the number that now begins it (the band's
// 3). With both options off it is examined again and loses it, as above.
TEST(TreeWalk, WithARuleOptionANameTheJobGaveIsNotStrippedAgain)
{
    for (const auto& [separators, keep, kept] : {std::tuple{true, false, true}, std::tuple{false, true, true},
                                                 std::tuple{true, true, true}, std::tuple{false, false, false}}) {
        SCOPED_TRACE(std::to_string(separators) + std::to_string(keep));
        WalkJob job;
        job.tree.createAll({"01 Intro.mp3", "02 Hey Ya.mp3", "04 3 Doors Down - Kryptonite.mp3"});
        job.state.rule.separators = separators;
        job.state.rule.keepTitleNumbers = keep;
        SortedRescanSource source;
        Renamer renamer(job.state, job.question, {&source});
        EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path()));
        const std::string band = kept ? "3 Doors Down - Kryptonite.mp3" : "Doors Down - Kryptonite.mp3";
        EXPECT_EQ(job.tree.list(), (std::vector<std::string>{band, "Hey Ya.mp3", "Intro.mp3"}));
        const std::string results = job.Results();
        EXPECT_EQ(results.find("'{D}3 Doors Down - Kryptonite.mp3' is") == std::string::npos, kept) << results;
        EXPECT_EQ(job.state.nrenamed, kept ? 3 : 4);
        // Met again, the renamed names are examined again only with both options off.
        EXPECT_EQ(job.state.nexamined, kept ? 3 : 7);
    }
}

TEST(TreeWalk, UnreadableDirectoryGetsALineAndTheWalkGoesOn)
{
    // Root lists any directory whatever its mode, so the walk runs in a child process that gives
    // up root first; the child checks that the directory really can't be listed.
    TestDir tree;
    TestDir out;
    tree.createAll({"a.mp3", "locked/hidden.mp3", "locked/deeper/more.mp3", "open/c.mp3", "z.mp3"});
    for (const char* dir : {"", "/open"})
        ASSERT_EQ(::chmod((tree.path() + dir).c_str(), 0777), 0);
    ASSERT_EQ(::chmod(out.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod((tree / "locked").c_str(), 0333), 0);   // can be entered, not listed

    const std::string resultsPath = out / "results.txt";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        DIR* probe = ::opendir((tree / "locked").c_str());
        if (probe || errno != EACCES)
            ::_exit(3);   // the directory could be listed: the test would prove nothing
        JobState state;
        state.typecode = kMp3;
        ScriptedQuestion question;
        ResultsFile results;
        if (!results.CreateAt(resultsPath, nullptr))
            ::_exit(4);
        state.fo = &results;
        const bool finished = Renamer(state, question).ScanDirectoryTree(tree.path());
        if (!results.Close(nullptr))
            ::_exit(5);
        ::_exit(finished && state.nexamined == 3 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no setuid, 3: directory listable, 4/5: results file, "
                                         "6: walk result";

    ::chmod((tree / "locked").c_str(), 0755);
    std::map<std::string, std::string> lines;
    for (const char* f : {"a.mp3", "open/c.mp3", "z.mp3"})
        lines[f] = Still(f);
    lines["locked"] = "'{D}locked' was not searched: Permission denied\n";
    std::string expected = ExpectedInReaddirOrder(tree.path(), "", lines);
    const std::string dir = tree.path() + "/";
    for (std::size_t at = expected.find("{D}"); at != std::string::npos;
         at = expected.find("{D}", at + dir.size()))
        expected.replace(at, 3, dir);
    EXPECT_EQ(TestDir::ReadFile(resultsPath), expected);
}

TEST(TreeWalk, SymbolicLinksToDirectoriesAreNeitherWalkedNorRenamed)
{
    WalkJob job;
    job.tree.createAll({"sub/inner.mp3", "loop -> .", "up -> ..", "01 dirlink.mp3 -> sub",
                        "sub/back -> ..", "filelink.mp3 -> sub/inner.mp3",
                        "dangling.mp3 -> nowhere", "self.mp3 -> self.mp3"});
    Renamer renamer(job.state, job.question);
    EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path()));
    // A link to a file and a dangling link (a loop of one link among them) are files.
    std::map<std::string, std::string> lines;
    for (const char* f : {"sub/inner.mp3", "filelink.mp3", "dangling.mp3", "self.mp3"})
        lines[f] = Still(f);
    EXPECT_EQ(job.Results(), ExpectedInReaddirOrder(job.tree.path(), "", lines));
    EXPECT_EQ(job.state.nexamined, 4);
    EXPECT_EQ(job.status1.texts.back(), "Files found\nincluding rechecks = 4");
    EXPECT_EQ(job.tree.list(),
              (std::vector<std::string>{"01 dirlink.mp3 -> sub", "dangling.mp3 -> nowhere",
                                        "filelink.mp3 -> sub/inner.mp3", "loop -> .",
                                        "self.mp3 -> self.mp3", "sub/", "sub/back -> ..",
                                        "sub/inner.mp3", "up -> .."}));
}

TEST(TreeWalk, TopDirectoryMayBeASymbolicLink)
{
    WalkJob job;
    job.tree.createAll({"real/a.mp3", "top -> real"});
    Renamer renamer(job.state, job.question);
    EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree / "top"));
    EXPECT_EQ(job.Results(), Still("top/a.mp3"));
}

TEST(TreeWalk, UnknownEntryTypesAreAskedOf)
{
    // Some file systems give no type in the listing; the walk then looks at each entry itself.
    WalkJob job;
    job.tree.createAll({"sub/a.mp3", "b.mp3", "dirlink -> sub", "dangling.mp3 -> nowhere"});
    FixedSource source(job.tree.path(), {{"b.mp3", DT_UNKNOWN},
                                         {"sub", DT_UNKNOWN},
                                         {"dirlink", DT_UNKNOWN},
                                         {"dangling.mp3", DT_UNKNOWN},
                                         {"vanished.mp3", DT_UNKNOWN},
                                         {".", DT_UNKNOWN},
                                         {"..", DT_UNKNOWN}});
    Renamer renamer(job.state, job.question, {&source});
    EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path()));
    EXPECT_EQ(source.opened, (std::vector<std::string>{job.tree.path(), job.tree / "sub"}));
    EXPECT_EQ(job.Results(), Still("b.mp3") + Still("dangling.mp3"));
}

TEST(TreeWalk, EmptyTopDirectoryIsTheRootAndNoSlashIsDoubled)
{
    JobState state;   // nothing selected: no file is touched
    ScriptedQuestion question;
    RecordingStatusLine status;
    state.SBox = {&status, nullptr};
    FixedSource source("/", {{"x.mp3", DT_REG}, {"sub", DT_DIR}});
    Renamer renamer(state, question, {&source});
    EXPECT_TRUE(renamer.ScanDirectoryTree(""));
    EXPECT_EQ(source.opened, (std::vector<std::string>{"/", "/sub"}));
    EXPECT_EQ(status.texts, std::vector<std::string>{"Files found\nincluding rechecks = 0"});
}

TEST(TreeWalk, NothingToListLeavesTheStatusLinesAlone)
{
    // A top directory that can't be listed is said in the results file: a job that walked
    // nothing must not look complete.
    struct Case {
        const char* label;
        std::vector<std::string> entries;
        const char* top;
        const char* results;
    };
    const Case cases[] = {
        {"empty directory", {}, "", ""},
        {"only directories", {"a/", "a/b/", "c/"}, "", ""},
        {"missing top directory", {}, "/missing",
         "'{D}missing' was not searched: No such file or directory\n"},
        {"top is a file", {"f.mp3"}, "/f.mp3", "'{D}f.mp3' was not searched: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WalkJob job;
        job.tree.createAll(c.entries);
        Renamer renamer(job.state, job.question);
        EXPECT_TRUE(renamer.ScanDirectoryTree(job.tree.path() + c.top));
        EXPECT_EQ(job.Results(), c.results);
        EXPECT_TRUE(job.status1.texts.empty());
        EXPECT_TRUE(job.status2.texts.empty());
    }
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// The job's own results file inside the tree, of a selected type: the walk passes it over, by
// device and inode, whatever its name.
TEST(TreeWalk, ResultsFileInTheTreeIsPassedOver)
{
    TestDir tree;
    tree.createAll({"sub/02 song.mp3"});
    JobState state;
    state.typecode = {true, false, false, false};
    ScriptedQuestion question;
    ResultsFile results;
    ASSERT_TRUE(results.CreateAt(tree / "sub/01 results.txt", nullptr));
    state.fo = &results;
    Renamer renamer(state, question,
                    RenamerHooks{.passOver = IdentityOf(results.Descriptor())});
    EXPECT_TRUE(renamer.ScanDirectoryTree(tree.path()));
    state.fo = nullptr;
    ASSERT_TRUE(results.Close(nullptr));
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"sub/", "sub/01 results.txt", "sub/song.mp3"}));
    EXPECT_EQ(tree.read("sub/01 results.txt").find("results.txt"), std::string::npos);
}

// Stopped by the user before its first file: the files of the listing in hand are counted as not
// examined, but the job's own results file, passed over, is none of them.
TEST(TreeWalk, AStoppedWalkDoesNotCountItsResultsFileAsNotExamined)
{
    TestDir tree;
    tree.createAll({"02 song.mp3", "03 tune.mp3"});
    JobState state;
    state.typecode = {true, false, false, false};
    ScriptedQuestion question;
    ResultsFile results;
    ASSERT_TRUE(results.CreateAt(tree / "01 results.txt", nullptr));
    state.fo = &results;
    JobStop stop;
    stop.Request(StopCause::kUser);
    Renamer renamer(state, question,
                    RenamerHooks{.passOver = IdentityOf(results.Descriptor()), .stop = &stop});
    EXPECT_FALSE(renamer.ScanDirectoryTree(tree.path()));
    state.fo = nullptr;
    ASSERT_TRUE(results.Close(nullptr));
    EXPECT_EQ(renamer.NotExamined(), 2);
    EXPECT_EQ(state.nrenamed, 0);
}

} // namespace
} // namespace pelrin
