// pelrin-cli run as a program: usage errors and exit statuses, questions without a terminal, the dry
// run against the real job, the saved file types, and the questions on a pseudo-terminal.

#include "engine/journal/journalformat.h"
#include "engine/journal/journalreader.h"
#include "engine/journaltext.h"
#include "engine/testdir.h"
#include "engine/volumejournal.h"
#include "platform/os/handles.h"
#include "support/taglibfixtures.h"
#include "support/quietrun.h"
#include "support/tagfixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;   // the most memory the program held (its maximum resident set)
};

// The environment of every run: settings and journals in folders of the test's own.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    }

public:
    static std::string ReadAllFrom(int fd) { return ReadAll(fd); }

protected:
    static std::string ReadAll(int fd)
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Runs pelrin-cli with args in cwd, standard input from /dev/null. With asUser, a program run
    // as root runs without the powers that pass over file permissions, as any user's would.
    static CliResult Run(const std::vector<std::string>& args, const std::string& cwd = ".",
                         bool asUser = false)
    {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(127);
            if (asUser) {
                // Refused (and not needed) when the test does not run as root.
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            }
            std::vector<char*> argv{const_cast<char*>(PELRIN_CLI)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PELRIN_CLI, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        CliResult result;
        // The outputs are small: standard error is read after standard output has ended.
        result.out = ReadAll(out[0]);
        result.err = ReadAll(err[0]);
        ::close(out[0]);
        ::close(err[0]);
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.peakKiB = usage.ru_maxrss;
        return result;
    }

    // The lines sorted: a job with a folder worker per processor writes each folder's lines in
    // order, the folders' lines side by side, and standard output a buffer at a time.
    static std::vector<std::string> SortedLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The lines of a real job without the rechecks: a file renamed by the job may come up again
    // under its new name, depending on the file system's listing order, and keeps it.
    static std::string WithoutRechecks(const std::string& lines)
    {
        std::set<std::string> given;
        std::istringstream in(lines);
        std::string out;
        for (std::string line; std::getline(in, line);) {
            const std::size_t now = line.find("' is now '");
            if (now != std::string::npos)
                given.insert(line.substr(now + 10, line.size() - now - 11));
            const std::size_t still = line.find("' is still '");
            if (still != std::string::npos && given.count(line.substr(1, still - 1)))
                continue;
            out += line + "\n";
        }
        return out;
    }

    TestDir home;
};

struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;   // part of what standard error says
};

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, RefusesWithAMessageAndRenamesNothing)
{
    TestDir tree;
    tree.createAll({"01 Song.mp3", "not a dir.mp3"});
    const std::vector<std::string> before = tree.list();
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        if (arg == "{F}")
            arg = tree / "not a dir.mp3";
        if (arg.compare(0, 3, "{T}") == 0)
            arg.replace(0, 3, tree.path());
        args.push_back(arg);
    }
    const CliResult result = Run(args, tree.path());
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tree.list(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"unknown option", {"--frobnicate", "{T}"}, 2, "unknown option --frobnicate"},
        UsageCase{"unknown short option", {"-z", "{T}"}, 2, "unknown option -z"},
        UsageCase{"no directory", {"-t", "mp3"}, 2, "no directory given"},
        UsageCase{"two directories", {"{T}", "{T}"}, 2, "only one directory"},
        UsageCase{"missing value", {"{T}", "--types"}, 2, "needs a value"},
        UsageCase{"no such directory", {"{T}/nowhere"}, 2, "no such directory"},
        UsageCase{"a file for the directory", {"{F}"}, 2, "not a directory"},
        UsageCase{"unknown type", {"-t", "mp3,ogx", "{T}"}, 2, "--types takes"},
        UsageCase{"empty type", {"-t", "mp3,", "{T}"}, 2, "--types takes"},
        UsageCase{"all mixed with a type", {"-t", "all,mp3", "{T}"}, 2, "--types takes"},
        UsageCase{"results in a missing folder", {"-o", "{T}/no/r.txt", "{T}"}, 2,
                  "cannot be created: No such file or directory"},
        UsageCase{"undo and jobs", {"--undo", "--jobs"}, 2, "cannot be combined"},
        UsageCase{"undo with a dry run", {"--undo", "-n"}, 2, "--undo takes no"},
        UsageCase{"value for an option without one", {"--dry-run=yes", "{T}"}, 2,
                  "option --dry-run takes no value"},
        UsageCase{"value for an abbreviated option", {"{T}", "--sk=1"}, 2,
                  "option --sk takes no value"},
        UsageCase{"yes without undo", {"-y", "{T}"}, 2, "--yes is for --undo only"},
        UsageCase{"empty journal after =", {"--undo=", "-y"}, 2, "the journal name is empty"},
        UsageCase{"empty journal", {"--undo", "", "-y"}, 2, "the journal name is empty"},
        UsageCase{"journal that does not exist", {"--undo", "nosuch.journal", "-y"}, 2,
                  "nosuch.journal: no such journal was found"},
        UsageCase{"two journals", {"--undo=a", "b", "-y"}, 2, "at most one journal"},
        UsageCase{"empty playlist folder", {"--playlists-in", "", "{T}"}, 2,
                  "--playlists-in needs a folder"},
        UsageCase{"playlist folder that is not there", {"--playlists-in", "{T}/nowhere", "{T}"}, 2,
                  "no such directory"},
        UsageCase{"undo with playlist options", {"--undo", "--no-playlists"}, 2, "--undo takes no"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// Every option's description starts in one column, continuation lines too.
TEST_F(CliTest, HelpColumnsAreAligned)
{
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    std::istringstream in(help.out);
    std::set<std::size_t> columns;
    int options = 0;
    bool inOptions = false;
    for (std::string line; std::getline(in, line);) {
        // The options are the block of lines from the first "  -" to the next empty line.
        inOptions = inOptions ? !line.empty() : line.compare(0, 3, "  -") == 0;
        if (!inOptions)
            continue;
        const std::size_t names = line.find_first_not_of(' ');
        std::size_t text = names;
        if (line[names] == '-') {
            ++options;
            text = line.find("  ", names);
            // Options too long for the column have their description on the next line.
            if (text == std::string::npos)
                continue;
            text = line.find_first_not_of(' ', text);
        }
        columns.insert(text);
    }
    EXPECT_GE(options, 10);
    EXPECT_EQ(columns.size(), 1u) << help.out;
}

TEST_F(CliTest, ResultsFileInUseByAnotherJobIsRefused)
{
    TestDir tree;
    tree.createAll({"01 Song.mp3", "results.txt"});
    const std::string before = tree.read("results.txt");
    // The lock a running job holds on its results file.
    FdHandle held(::open((tree / "results.txt").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    const CliResult result = Run({"-o", tree / "results.txt", tree.path()});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("in use by another job"), std::string::npos) << result.err;
    EXPECT_EQ(tree.read("results.txt"), before);
    EXPECT_TRUE(std::filesystem::exists(tree / "01 Song.mp3"));
}

TEST_F(CliTest, FileThatCannotBeRenamedGivesOne)
{
    TestDir tree;
    tree.createAll({"01 Song.mp3", "Song.mp3/", "02 Other.mp3"});
    const CliResult result = Run({tree.path()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("'" + (tree / "01 Song.mp3") + "' was not renamed to '" +
                              (tree / "Song.mp3") + "': "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("' is now '" + (tree / "Other.mp3") + "'"), std::string::npos);
}

TEST_F(CliTest, WithoutATerminalEveryQuestionIsSkippedAndCounted)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "A.mp3", "123.mp3", "sub/02 B.mp3", "sub/B.mp3", "03 C.mp3"});
    const CliResult result = Run({"-o", tree / "r.txt", tree.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("3 files were skipped"), std::string::npos) << result.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "123.mp3", "A.mp3", "C.mp3",
                                                     "r.txt", "sub/", "sub/02 B.mp3",
                                                     "sub/B.mp3"}));
    // The results file holds the lines standard output got.
    EXPECT_EQ(SortedLines(tree.read("r.txt")), SortedLines(result.out));
    EXPECT_NE(result.out.find("' is now '" + (tree / "C.mp3") + "'"), std::string::npos);
}

// A relative directory with trailing slashes: joined to the working directory, the lines show
// full names.
// The directory is tidied as the window tidies it: "." and doubled slashes go, links stay.
TEST_F(CliTest, DirectoryIsShownInFullAndTidy)
{
    TestDir tree;
    tree.createAll({"music/01 Song.mp3"});
    ASSERT_EQ(::symlink("music", (tree / "link").c_str()), 0);
    for (const std::string given : {"music//", "./music/.", ".//music//./", "{T}//music/", "link"}) {
        SCOPED_TRACE(given);
        const std::string folder = given == "link" ? "link" : "music";
        tree.createAll({"music/01 Song.mp3"});
        ::unlink((tree / "music/Song.mp3").c_str());
        std::string arg = given;
        if (arg.compare(0, 3, "{T}") == 0)
            arg.replace(0, 3, tree.path());
        const CliResult result = Run({arg}, tree.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(WithoutRechecks(result.out), "'" + (tree / folder) + "/01 Song.mp3' is now '" +
                                                   (tree / folder) + "/Song.mp3'\n");
    }
}

TEST_F(CliTest, DryRunChangesNothingAndPrintsTheJobsLines)
{
    TestDir tree;
    tree.createAll({"01 Song.mp3", "02 Song.mp3", "123.mp3", "04 Taken.mp3", "Taken.mp3",
                    "05 Dir.mp3", "Dir.mp3/", "sub/06 it's\nodd \xff.mp3", "07 keep.m4a"});
    const std::vector<std::string> before = tree.list();
    const CliResult plan = Run({"--dry-run", tree.path()});
    EXPECT_EQ(tree.list(), before);
    EXPECT_NE(plan.err.find("would ask 3 questions"), std::string::npos) << plan.err;

    const CliResult real = Run({"--skip", tree.path()});
    EXPECT_NE(tree.list(), before);
    EXPECT_EQ(plan.status, 1);   // "05 Dir.mp3" cannot take the directory's name
    EXPECT_EQ(real.status, plan.status);
    // The plan names the files that would ask; the job skips them without a line.
    std::string planned;
    std::istringstream lines(plan.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("' would ask: ") == std::string::npos)
            planned += line + "\n";
    }
    EXPECT_EQ(SortedLines(WithoutRechecks(real.out)), SortedLines(planned));
    // A name with a quote, a newline and a byte that is no character prints in $'...' quoting.
    EXPECT_NE(plan.out.find(" is now $'" + (tree / "sub/it\\'s\\nodd \\377.mp3") + "'\n"),
              std::string::npos)
        << plan.out;
}

struct TypesCase {
    const char* what;
    const char* ini;          // KESTREL.INI, or null for none
    std::vector<std::string> args;
    std::vector<std::string> renamed;   // of 01 a.mp3, 02 b.m4a, 03 c.m4p, 04 d.ogg
};

class CliTypes : public CliTest, public ::testing::WithParamInterface<TypesCase> {};

TEST_P(CliTypes, SelectsTheTypesAndNeverWritesTheSettings)
{
    const TypesCase& c = GetParam();
    std::filesystem::create_directories(home / "config");
    const std::string ini = home / "config/KESTREL.INI";
    if (c.ini)
        std::ofstream(ini) << c.ini;
    TestDir tree;
    tree.createAll({"01 a.mp3", "02 b.m4a", "03 c.m4p", "04 d.ogg"});
    std::vector<std::string> args = c.args;
    args.push_back(tree.path());
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> left = tree.list();
    std::vector<std::string> renamed;
    for (const char* name : {"a.mp3", "b.m4a", "c.m4p", "d.ogg"}) {
        if (std::find(left.begin(), left.end(), name) != left.end())
            renamed.push_back(name);
    }
    EXPECT_EQ(renamed, c.renamed);
    if (c.ini)
        EXPECT_EQ(TestDir::ReadFile(ini), c.ini);
    else
        EXPECT_FALSE(std::filesystem::exists(ini));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliTypes,
    ::testing::Values(
        TypesCase{"no settings file", nullptr, {}, {"a.mp3"}},
        TypesCase{"nothing ticked", "[PelRin]\nTypeCode=0000\n", {}, {"a.mp3"}},
        TypesCase{"saved m4a and m4p", "[PelRin]\nTypeCode=0011\n", {}, {"b.m4a", "c.m4p"}},
        TypesCase{"saved all files", "[PelRin]\nTypeCode=1000\n", {},
                  {"a.mp3", "b.m4a", "c.m4p", "d.ogg"}},
        TypesCase{"option over the saved types", "[PelRin]\nTypeCode=1000\n", {"-t", "m4p,mp3"},
                  {"a.mp3", "c.m4p"}},
        TypesCase{"all", nullptr, {"--types", "all"}, {"a.mp3", "b.m4a", "c.m4p", "d.ogg"}},
        TypesCase{"any letter case", nullptr, {"-t", "MP3,m4A"}, {"a.mp3", "b.m4a"}},
        TypesCase{"all in capitals", nullptr, {"-t", "ALL"}, {"a.mp3", "b.m4a", "c.m4p", "d.ogg"}},
        TypesCase{"another music type", nullptr, {"-t", "OGG"}, {"d.ogg"}},
        TypesCase{"music", nullptr, {"-t", "music"}, {"a.mp3", "b.m4a", "c.m4p", "d.ogg"}},
        TypesCase{"saved other music", "[PelRin]\nTypeCode=0100\nRuleCode=001\n", {}, {"a.mp3", "d.ogg"}},
        TypesCase{"saved rule codes of two characters", "[PelRin]\nTypeCode=0100\nRuleCode=11\n", {},
                  {"a.mp3"}},
        TypesCase{"option over the saved other music", "[PelRin]\nRuleCode=001\n", {"-t", "m4a"},
                  {"b.m4a"}}),
    [](const ::testing::TestParamInfo<TypesCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// A conversation with pelrin-cli on a pseudo-terminal (standard input and standard error);
// standard output goes to a pipe.
class Terminal {
public:
    Terminal(const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        int master = -1;
        m_pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            std::vector<char*> argv{const_cast<char*>(PELRIN_CLI)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PELRIN_CLI, argv.data());
            ::_exit(127);
        }
        m_master.reset(master);
        m_out.reset(out[0]);
        ::close(out[1]);
    }

    // Reads the terminal until text appears after what was read before; false after 10 seconds.
    bool Expect(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::size_t at = screen.find(text, m_seen);
            if (at != std::string::npos) {
                m_seen = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_master.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[1024];
            const ssize_t n = ::read(m_master.get(), buffer, sizeof buffer);
            if (n <= 0)
                return false;
            screen.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void Type(const std::string& text) { ::write(m_master.get(), text.data(), text.size()); }

    // Waits for the end; the rest of the terminal goes to screen, standard output to out.
    int Finish()
    {
        Expect("\x01never\x01");
        out = CliTest::ReadAllFrom(m_out.get());
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string screen;
    std::string out;

private:
    pid_t m_pid = -1;
    FdHandle m_master;
    FdHandle m_out;
    std::size_t m_seen = 0;
};

TEST_F(CliTest, OnATerminalTheQuestionsAreAskedAndAnswered)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "A.mp3", "02 B.mp3", "B.mp3", "03 C.mp3", "C.mp3", "04 D.mp3",
                    "D.mp3", "Taken.mp3"});
    Terminal term({"-q", tree.path()});
    const std::string choice = "[p]rovide name, [s]kip renaming, skip [a]ll remaining questions, e[x]it (stop the job)? ";
    const std::string prompt = "Please provide a name (without extension) for file ";

    // First question: a taken name and a name with '/' are refused, then a free one is used.
    ASSERT_TRUE(term.Expect("Trying to rename '" + tree.path() + "/0")) << term.screen;
    // The terminal writes each line ending as CR LF.
    ASSERT_TRUE(term.Expect(" already exists\r\n" + choice)) << term.screen;
    const std::size_t first = term.screen.rfind("Trying to rename '") + 18 + tree.path().size() + 1;
    const std::string firstName = term.screen.substr(first, 8);   // "0N X.mp3"
    term.Type("p\n");
    ASSERT_TRUE(term.Expect(prompt)) << term.screen;
    term.Type("Taken\n");
    ASSERT_TRUE(term.Expect("'Taken.mp3' already exists in this directory\r\n" + choice))
        << term.screen;
    term.Type("provide\n");
    ASSERT_TRUE(term.Expect(prompt)) << term.screen;
    term.Type("a/b\n");
    ASSERT_TRUE(term.Expect("A name may not contain '/'")) << term.screen;
    ASSERT_TRUE(term.Expect(choice)) << term.screen;
    term.Type("p\n");
    ASSERT_TRUE(term.Expect(prompt)) << term.screen;
    term.Type(" Fresh name\n");
    // Second question: skip. Third: skip all; the fourth is never asked and is skipped too.
    ASSERT_TRUE(term.Expect(choice)) << term.screen;
    term.Type("s\n");
    ASSERT_TRUE(term.Expect(choice)) << term.screen;
    term.Type("a\n");
    const int status = term.Finish();
    EXPECT_EQ(status, 0) << term.screen;
    std::size_t asked = 0;
    for (std::size_t at = term.screen.find("Trying to rename"); at != std::string::npos;
         at = term.screen.find("Trying to rename", at + 1))
        ++asked;
    EXPECT_EQ(asked, 3u) << term.screen;
    EXPECT_NE(term.screen.find("3 files were skipped"), std::string::npos) << term.screen;

    std::vector<std::string> expected{"01 A.mp3", "02 B.mp3", "03 C.mp3", "04 D.mp3", "A.mp3",
                                      "B.mp3", "C.mp3", "D.mp3", "Taken.mp3", " Fresh name.mp3"};
    expected.erase(std::find(expected.begin(), expected.end(), firstName));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree.list(), expected);
    EXPECT_NE(term.out.find("'" + (tree / firstName) + "' is now '" + (tree / " Fresh name.mp3") +
                            "'\n"),
              std::string::npos)
        << term.out;
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// A job leaves a journal; --jobs lists it, --undo takes it back and then has nothing left to undo.
TEST_F(CliTest, UndoTakesTheLastJobBack)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "sub/02 B.mp3", "C.mp3"});
    const std::vector<std::string> before = tree.list();
    ASSERT_EQ(Run({tree.path()}).status, 0);
    ASSERT_NE(tree.list(), before);

    const CliResult jobs = Run({"--jobs"});
    EXPECT_EQ(jobs.status, 0);
    EXPECT_NE(jobs.out.find("\t" + tree.path() + "\t2 renames\toffered\n"), std::string::npos)
        << jobs.out;

    const CliResult undo = Run({"--undo", "-y", "-o", home / "undo.txt"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.list(), before);
    EXPECT_NE(undo.out.find("'" + (tree / "sub/B.mp3") + "' is now '" + (tree / "sub/02 B.mp3") +
                            "'\n"),
              std::string::npos)
        << undo.out;
    EXPECT_EQ(TestDir::ReadFile(home / "undo.txt"), undo.out);
    EXPECT_NE(Run({"--jobs"}).out.find("\tundone\n"), std::string::npos);

    const CliResult again = Run({"--undo", "-y"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("no job to undo"), std::string::npos) << again.err;
}

// A file that is no longer where the job left it can't get its old name back.
TEST_F(CliTest, UndoThatCannotRenameEveryFileBackGivesOne)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "02 B.mp3"});
    ASSERT_EQ(Run({tree.path()}).status, 0);
    ASSERT_EQ(::unlink((tree / "A.mp3").c_str()), 0);
    const CliResult undo = Run({"--undo", "--yes"});
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"02 B.mp3"}));
    EXPECT_NE(undo.err.find("the job is partly undone"), std::string::npos) << undo.err;
    const CliResult jobs = Run({"--jobs"});
    EXPECT_NE(jobs.out.find("\t" + tree.path() + "\t1 rename\tpartly undone\n"), std::string::npos)
        << jobs.out;

    // A newer journal that can't be read is not passed over: nothing is undone.
    const std::string bad = home / "state/pelrin/jobs/30000101T000000.000000-1.journal";
    {
        std::ofstream out(bad);
        out << "pelrin-journal 1\ntop relative\n";
    }
    ::chmod(bad.c_str(), 0600);
    tree.create("A.mp3", "back again");
    const CliResult refused = Run({"--undo"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pelrin-cli: The last job cannot be undone: its journal cannot be read. " +
                               bad + ", line 2: the job's folder \"relative\" is not an absolute "
                               "path, so it can't be told which folder it was Nothing has been "
                               "renamed back.\n");
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"02 B.mp3", "A.mp3"}));
    EXPECT_NE(Run({"--jobs"}).out.find("damaged: " + bad + ", line 2"), std::string::npos);
}

TEST_F(CliTest, DryRunWritesNoJournal)
{
    TestDir tree;
    tree.createAll({"01 A.mp3"});
    ASSERT_EQ(Run({"-n", tree.path()}).status, 0);
    EXPECT_EQ(Run({"--jobs"}).out, "");
    EXPECT_EQ(Run({"--undo"}).status, 2);
}

// The dry run prints a line for every file that would ask, and still counts them.
TEST_F(CliTest, DryRunNamesEveryFileThatWouldAsk)
{
    TestDir tree;
    tree.createAll({"01 Taken.mp3", "Taken.mp3", "07.mp3"});
    const CliResult plan = Run({"-n", tree.path()});
    EXPECT_NE(plan.out.find("'" + (tree / "01 Taken.mp3") + "' would ask: '" + (tree / "Taken.mp3") +
                            "' is taken\n"),
              std::string::npos)
        << plan.out;
    EXPECT_NE(plan.out.find("'" + (tree / "07.mp3") + "' would ask: no name is left\n"),
              std::string::npos)
        << plan.out;
    EXPECT_NE(plan.err.find("would ask 2 questions"), std::string::npos) << plan.err;
}

struct RuleCase {
    const char* what;
    const char* ini;                   // KESTREL.INI, or null for none
    std::vector<std::string> args;
    std::vector<std::string> after;    // of "01 - Song.mp3" and "99 Luftballons.mp3" (tagged)
};

class CliRule : public CliTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(CliRule, TakesTheSavedRenameOptionsAndTheFlags)
{
    const RuleCase& c = GetParam();
    std::filesystem::create_directories(home / "config");
    const std::string ini = home / "config/KESTREL.INI";
    if (c.ini)
        std::ofstream(ini) << c.ini;
    TestDir tree;
    tree.create("01 - Song.mp3", fixtures::Id3v2File("Song", 3));
    tree.create("99 Luftballons.mp3", fixtures::Id3v2File("99 Luftballons", 4));
    std::vector<std::string> args = c.args;
    args.push_back(tree.path());
    const CliResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tree.list(), c.after);
    if (c.ini)
        EXPECT_EQ(TestDir::ReadFile(ini), c.ini);
    else
        EXPECT_FALSE(std::filesystem::exists(ini));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRule,
    ::testing::Values(
        RuleCase{"nothing saved", nullptr, {}, {"- Song.mp3", "Luftballons.mp3"}},
        RuleCase{"malformed value", "[PelRin]\nRuleCode=1\n", {}, {"- Song.mp3", "Luftballons.mp3"}},
        RuleCase{"saved separators", "[PelRin]\nRuleCode=10\n", {}, {"Luftballons.mp3", "Song.mp3"}},
        RuleCase{"saved both", "[PelRin]\nRuleCode=11\n", {}, {"99 Luftballons.mp3", "Song.mp3"}},
        RuleCase{"flags over nothing saved", nullptr, {"--separators", "--keep-title-numbers"},
                 {"99 Luftballons.mp3", "Song.mp3"}},
        RuleCase{"flags over the saved options", "[PelRin]\nRuleCode=11\n",
                 {"--no-separators", "--no-keep-title-numbers"}, {"- Song.mp3", "Luftballons.mp3"}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// A provided name that is empty, only spaces, '.' or '..', begins with '.' or holds '/' is
// refused with its reason, and the question is asked again.
TEST_F(CliTest, OnATerminalAProvidedNameIsChecked)
{
    TestDir tree;
    tree.createAll({"07.mp3"});
    Terminal term({"-q", tree.path()});
    const std::string choice = "[p]rovide name, [s]kip renaming, skip [a]ll remaining questions, e[x]it (stop the job)? ";
    const std::string prompt = "Please provide a name (without extension) for file ";
    const struct {
        const char* typed;
        const char* reason;
    } refused[] = {
        {"", "The new name is empty or only spaces."},
        {"   ", "The new name is empty or only spaces."},
        {".", "A name that begins with '.' would hide the file."},
        {"..", "A name that begins with '.' would hide the file."},
        {".Seven", "A name that begins with '.' would hide the file."},
        {"a/b", "A name may not contain '/': the file would leave its directory."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        ASSERT_TRUE(term.Expect(choice)) << term.screen;
        term.Type("p\n");
        ASSERT_TRUE(term.Expect(prompt)) << term.screen;
        term.Type(std::string(r.typed) + "\n");
        ASSERT_TRUE(term.Expect(r.reason)) << term.screen;
    }
    ASSERT_TRUE(term.Expect(choice)) << term.screen;
    term.Type("p\n");
    ASSERT_TRUE(term.Expect(prompt)) << term.screen;
    term.Type("Seven\n");
    EXPECT_EQ(term.Finish(), 0) << term.screen;
    EXPECT_EQ(tree.list(), std::vector<std::string>{"Seven.mp3"});
}

// "~/..." starts at the home folder; the lines and the journal name the folder absolutely.
TEST_F(CliTest, TildeStartsAtTheHomeFolder)
{
    TestDir tree;
    tree.createAll({"music/01 Song.mp3"});
    const char* saved = std::getenv("HOME");
    const std::string oldHome = saved ? saved : "";
    ::setenv("HOME", tree.path().c_str(), 1);
    const CliResult result = Run({"~/music"});
    const CliResult jobs = Run({"--jobs"});
    if (saved)
        ::setenv("HOME", oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutRechecks(result.out), "'" + (tree / "music/01 Song.mp3") + "' is now '" +
                                               (tree / "music/Song.mp3") + "'\n");
    EXPECT_NE(jobs.out.find("\t" + (tree / "music") + "\t1 rename\t"), std::string::npos)
        << jobs.out;
}

// The exit statuses of a job that went on and of one that was stopped, each with all it printed.
TEST_F(CliTest, FolderThatCannotBeSearchedGivesOne)
{
    TestDir tree;
    tree.createAll({"locked/01 A.mp3"});
    ASSERT_EQ(::chmod((tree / "locked").c_str(), 0), 0);
    const CliResult result = Run({tree.path()}, ".", true);
    ::chmod((tree / "locked").c_str(), 0700);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "'" + (tree / "locked") + "' was not searched: Permission denied\n");
    EXPECT_EQ(result.err, "pelrin-cli: 0 renamed, 0 kept, 0 skipped, 0 not renamed, 1 folder not searched\n");
}

// A device that refuses every write takes no room ahead as a regular file does: it is refused
// before the first rename, which would otherwise lack its line, and nothing is renamed.
TEST_F(CliTest, ResultsOnADeviceThatRefusesWritesStopTheJobBeforeTheFirstRename)
{
    TestDir tree;
    tree.createAll({"01 A.mp3"});
    const CliResult result = Run({"-o", "/dev/full", tree.path()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pelrin-cli: the results file /dev/full cannot be created: No space left "
                          "on device; nothing has been renamed\n");
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3"}));
}

// The newest job's records replaced by NUL bytes, as a page lost in a power cut leaves them: --jobs
// names it as not closed by its job, and --undo without a terminal neither passes it over nor
// takes back the job before it (-y does not answer that); --undo with the older journal's name
// does.
TEST_F(CliTest, ANewestJournalWithoutARecordItsJobDidNotCloseIsNeverPassedOverSilently)
{
    std::filesystem::remove_all(home / "state/pelrin/jobs");
    TestDir older, newer;
    older.createAll({"01 A.mp3", "02 B.mp3"});
    newer.createAll({"01 X.mp3", "02 Y.mp3"});
    ASSERT_EQ(Run({"-q", older.path()}).status, 0);
    ASSERT_EQ(Run({"-q", newer.path()}).status, 0);
    std::vector<std::string> journals;
    for (const auto& entry : std::filesystem::directory_iterator(home / "state/pelrin/jobs"))
        journals.push_back(entry.path().string());
    std::sort(journals.begin(), journals.end());
    ASSERT_EQ(journals.size(), 2u);
    const std::string text = TestDir::ReadFile(journals[1]);
    const std::size_t records = text.find("\nfolder ") + 1;
    ASSERT_NE(records, 0u) << text;
    {
        std::ofstream out(journals[1], std::ios::binary | std::ios::trunc);
        out << text.substr(0, records) << std::string(text.size() - records, '\0');
    }

    const CliResult jobs = Run({"--jobs"});
    EXPECT_NE(jobs.out.find("\t0 renames\tnot closed by its job, no record\n"), std::string::npos)
        << jobs.out;
    const CliResult undo = Run({"--undo", "-y"});
    EXPECT_EQ(undo.status, 2);
    const std::string name = journals[1].substr(journals[1].rfind('/') + 1);
    EXPECT_EQ(undo.err.rfind("pelrin-cli: The newest job journal, " + name + ", of the job in " +
                             newer.path() + " started on ", 0), 0u) << undo.err;
    EXPECT_NE(undo.err.find("Without a terminal to ask on, the job before it is not undone: --undo "
                            "FILE takes it"), std::string::npos) << undo.err;
    EXPECT_EQ(older.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));

    const CliResult named = Run({"--undo", journals[0].substr(journals[0].rfind('/') + 1), "-y", "-q"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(older.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));
}

// A file changed after the job (told here by its size and time, as on a drive whose inode numbers
// change at a mount): without a terminal, --undo -y keeps it and the job stays partly undone;
// --changed gives it its old name back.
TEST_F(CliTest, ChangedGivesFilesChangedAfterTheJobTheirOldNamesBack)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "--changed" : "without --changed");
        std::filesystem::remove_all(home / "state/pelrin/jobs");
        std::filesystem::create_directories(home / "state/pelrin/jobs");
        std::filesystem::permissions(home / "state/pelrin/jobs", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        TestDir tree;
        tree.create("01 A.mp3", "abc");
        const std::string text = testing::VolumeJournal(tree, {{"01 A.mp3", "A.mp3"}});
        if (text.empty())
            GTEST_SKIP() << "the mount table does not show the test folder's file system";
        ASSERT_EQ(::rename((tree / "01 A.mp3").c_str(), (tree / "A.mp3").c_str()), 0);
        const std::string journal = home / "state/pelrin/jobs/20261212T000000.000000-1.journal";
        {
            std::ofstream out(journal, std::ios::binary);
            out << text;
        }
        ::chmod(journal.c_str(), 0600);
        tree.create("A.mp3", "edited since");
        // --same-drive: where the test's drive has no UUID to read, its volume is unknown.
        std::vector<std::string> args = {"--undo", "-y", "-q", "--same-drive"};
        if (changed)
            args.push_back("--changed");
        const CliResult undo = Run(args);
        EXPECT_EQ(undo.status, changed ? 0 : 1) << undo.err;
        EXPECT_EQ(tree.list(), std::vector<std::string>{changed ? "01 A.mp3" : "A.mp3"});
        Journal read;
        ReadJournal(journal, &read, nullptr);
        EXPECT_EQ(read.state, changed ? JournalState::kUndone : JournalState::kPartlyUndone);
    }
}

// The journal is there and locked from the start of the job: while the first file's question is
// open, before anything was renamed or recorded, an undo would see a running job.
TEST_F(CliTest, JournalIsLockedBeforeTheFirstFile)
{
    TestDir tree;
    tree.createAll({"01.mp3"});
    Terminal term({"-q", tree.path()});
    ASSERT_TRUE(term.Expect("[p]rovide name, [s]kip renaming, skip [a]ll remaining questions, e[x]it (stop the job)? ")) << term.screen;

    std::vector<std::string> journals;
    for (const auto& entry : std::filesystem::directory_iterator(home / "state/pelrin/jobs"))
        journals.push_back(entry.path().string());
    ASSERT_EQ(journals.size(), 1u);
    const std::string text = TestDir::ReadFile(journals[0]);
    EXPECT_EQ(text.rfind("pelrin-journal 4\ntop " + tree.path() + "\ntopid ", 0), 0u) << text;
    EXPECT_EQ(text.find("move "), std::string::npos) << text;
    FdHandle probe(::open(journals[0].c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(probe);
    EXPECT_NE(::flock(probe.get(), LOCK_SH | LOCK_NB), 0) << "the journal is not locked";

    term.Type("s\n");
    EXPECT_EQ(term.Finish(), 0) << term.screen;
    // A job that renamed nothing leaves no journal.
    EXPECT_FALSE(std::filesystem::exists(journals[0]));
}

// What bash makes of a word: the output of printf %s WORD.
std::string BashReads(const std::string& word)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        const std::string script = "printf %s " + word;
        ::execl("/bin/bash", "bash", "--norc", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text = CliTest::ReadAllFrom(out[0]);
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

// The question names the file as standard output does: each name one word that bash reads back as
// the name, the taken name as it is in the folder.
TEST_F(CliTest, OnATerminalTheQuestionsNamesReadBackInBash)
{
    TestDir tree;
    const std::string name = "caf\351 it's\tdone.mp3";
    tree.createAll({"02 " + name, name});
    Terminal term({"-q", tree.path()});
    ASSERT_TRUE(term.Expect("Trying to rename ")) << term.screen;
    ASSERT_TRUE(term.Expect(" already exists\r\n")) << term.screen;
    const std::size_t start = term.screen.find("Trying to rename ") + 17;
    const std::size_t but = term.screen.find("\r\nbut ", start);
    ASSERT_NE(but, std::string::npos) << term.screen;
    const std::string path = term.screen.substr(start, but - start);
    const std::size_t taken = but + 6;
    const std::string newName = term.screen.substr(taken, term.screen.find(" already exists", taken) - taken);
    EXPECT_EQ(BashReads(path), tree / ("02 " + name)) << path;
    EXPECT_EQ(BashReads(newName), name) << newName;
    // Neither word holds a raw control byte or a quote inside quotes.
    EXPECT_EQ(path.find('\t'), std::string::npos);
    EXPECT_EQ(path.compare(0, 2, "$'"), 0) << path;
    // An answer that is none of the choices is told what they are.
    term.Type("maybe\n");
    ASSERT_TRUE(term.Expect("Please answer p to provide a name, s to skip")) << term.screen;
    term.Type("s\n");
    EXPECT_EQ(term.Finish(), 0) << term.screen;
}

// Music of the other types: their tags are read, the .nfo beside them is left alone, and the job
// and its undo leave every byte as it was.
TEST_F(CliTest, OtherMusicTypesAreRenamedByTheirTagsAndComeBackByteForByte)
{
    using fixtures::TaggedFile;
    using fixtures::TaggedType;
    TestDir tree;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"01-1979.flac", TaggedFile(TaggedType::kFlac, "1979", "The Smashing Pumpkins")},
        {"03-911 Is a Joke.ogg", TaggedFile(TaggedType::kOggVorbis, "911 Is a Joke", "Public Enemy")},
        {"10cc - 01 - Dreadlock Holiday.opus", TaggedFile(TaggedType::kOpus, "Dreadlock Holiday", "10cc")},
        {"02 - Untagged.opus", TaggedFile(TaggedType::kOpus, "", "")},
        {"00-artist-album.nfo", "release notes"},
    };
    for (const auto& [name, bytes] : files)
        tree.create(name, bytes);
    const std::vector<std::string> before = tree.list();
    const CliResult job = Run({"-q", "-t", "music", "--separators", "--keep-title-numbers", tree.path()});
    EXPECT_EQ(job.status, 0) << job.err;
    const std::string d = tree.path() + "/";
    std::istringstream lines(WithoutRechecks(job.out));
    std::set<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.insert(line);
    EXPECT_EQ(got, (std::set<std::string>{
                       "'" + d + "01-1979.flac' is now '" + d + "1979.flac'",
                       "'" + d + "03-911 Is a Joke.ogg' is now '" + d + "911 Is a Joke.ogg'",
                       "'" + d + "10cc - 01 - Dreadlock Holiday.opus' is now '" + d + "10cc - Dreadlock Holiday.opus'",
                       "'" + d + "02 - Untagged.opus' is now '" + d + "Untagged.opus'",
                   }));
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"00-artist-album.nfo", "10cc - Dreadlock Holiday.opus",
                                                      "1979.flac", "911 Is a Joke.ogg", "Untagged.opus"}));
    const CliResult undo = Run({"--undo", "-y", "-q"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.list(), before);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(tree.read(name), bytes) << name;
}

// Each scheme the rule's options know, in folders of their own: the dry run names what the job
// then does, the job ends with its total, and the undo gives back every name and byte.
TEST_F(CliTest, TheNewSchemesPlannedDoneAndUndone)
{
    using fixtures::TaggedFile;
    using fixtures::TaggedType;
    TestDir tree;
    const std::string untagged = fixtures::UntaggedMp3();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"album/10cc - 01 - The Things We Do for Love.mp3", untagged},
        {"album/10cc - 02 - For You and I.mp3", untagged},
        {"release/Artist - Album - 01 Title.mp3", untagged},
        {"release/Artist - Album - 02 Other.mp3", untagged},
        {"vinyl/A1 Second Hand News.flac", TaggedFile(TaggedType::kFlac, "", "")},
        {"vinyl/A2 Dreams.flac", TaggedFile(TaggedType::kFlac, "", "")},
        {"vinyl/B1 Songbird.flac", TaggedFile(TaggedType::kFlac, "", "")},
        {"tagged/02 - 311 - Amber.mp3", TaggedFile(TaggedType::kMp3, "Amber", "311")},
        {"tagged/311 - Transistor - 07 What Was I Thinking.ogg",
         TaggedFile(TaggedType::kOggVorbis, "What Was I Thinking", "311", "Transistor", 7)},
        {"tagged/867-5309_Jenny.mp3", TaggedFile(TaggedType::kMp3, "867-5309/Jenny", "Tommy Tutone")},
        {"mixtape/01 Intro.mp3", untagged},
        {"mixtape/02 Hey Ya.mp3", untagged},
        {"mixtape/04 3 Doors Down - Kryptonite.mp3", untagged},
        {"singles/99 Problems.mp3", untagged},
        {"singles/Clean.mp3", untagged},
    };
    for (const auto& [name, bytes] : files)
        tree.create(name, bytes);
    const std::vector<std::string> before = tree.list();
    const std::vector<std::string> args = {"-q", "-t", "music", "--separators", "--keep-title-numbers", tree.path()};
    std::vector<std::string> planArgs = args;
    planArgs.insert(planArgs.begin(), "-n");
    const CliResult plan = Run(planArgs);
    ASSERT_EQ(tree.list(), before);
    const CliResult job = Run(args);
    EXPECT_EQ(job.status, 0) << job.err;
    const auto renames = [](const std::string& out) {
        std::set<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.find("' is now '") != std::string::npos)
                lines.insert(line);
        }
        return lines;
    };
    EXPECT_EQ(renames(plan.out), renames(job.out)) << plan.out << job.out;
    EXPECT_EQ(tree.list(),
              (std::vector<std::string>{
                  "album/", "album/10cc - For You and I.mp3", "album/10cc - The Things We Do for Love.mp3",
                  "mixtape/", "mixtape/3 Doors Down - Kryptonite.mp3", "mixtape/Hey Ya.mp3", "mixtape/Intro.mp3",
                  "release/", "release/Artist - Album - Other.mp3", "release/Artist - Album - Title.mp3",
                  "singles/", "singles/99 Problems.mp3",
                  "singles/Clean.mp3", "tagged/", "tagged/311 - Amber.mp3",
                  "tagged/311 - Transistor - What Was I Thinking.ogg", "tagged/867-5309_Jenny.mp3", "vinyl/",
                  "vinyl/Dreams.flac", "vinyl/Second Hand News.flac", "vinyl/Songbird.flac"}));
    EXPECT_NE(job.out.find("'" + (tree / "singles/99 Problems.mp3") +
                           "' was kept: no other file in its folder is numbered\n"),
              std::string::npos)
        << job.out;
    // The last line of standard error is the total, without a terminal too.
    EXPECT_TRUE(job.err.ends_with("pelrin-cli: 12 renamed, 3 kept, 0 skipped, 0 not renamed\n")) << job.err;
    EXPECT_TRUE(plan.err.ends_with("pelrin-cli: dry run: 12 would be renamed, 3 kept, 0 would ask, "
                                   "0 would not be renamed\n"))
        << plan.err;
    const CliResult undo = Run({"--undo", "-y", "-q"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.list(), before);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(tree.read(name), bytes) << name;
}

// The question names the taken name as it is on disk, not the old name with its digits blanked.
TEST_F(CliTest, TheTerminalQuestionShowsTheTakenNameAsItIs)
{
    TestDir tree;
    tree.createAll({"1-01 Intro.mp3", "Intro.mp3"});
    Terminal term({"-q", "--separators", tree.path()});
    ASSERT_TRUE(term.Expect("already exists")) << term.screen;
    EXPECT_NE(term.screen.find("but 'Intro.mp3' already exists"), std::string::npos) << term.screen;
    ASSERT_TRUE(term.Expect("e[x]it (stop the job)? ")) << term.screen;
    term.Type("s\n");
    EXPECT_EQ(term.Finish(), 0) << term.screen;
}

// A file kept by its tag has a record of its own with -0: the word, its name twice, the reason with
// the tag's exact bytes.
TEST_F(CliTest, NullRecordOfAFileKeptByItsTag)
{
    TestDir tree;
    tree.create("1979.flac", fixtures::TaggedFile(fixtures::TaggedType::kFlac, "1979", ""));
    const CliResult result = Run({"-0", "-q", "-t", "flac", "--keep-title-numbers", tree.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string path = tree / "1979.flac";
    EXPECT_EQ(result.out, std::string("kept\0", 5) + path + '\0' + path + '\0' +
                              std::string("its title is '1979'\0", 20));
    EXPECT_EQ(tree.list(), std::vector<std::string>{"1979.flac"});
}

// Playlists and files named like a track follow by default, in a player's playlist folder too
// (--playlists-in), each with a record of its own word; --no-playlists leaves them as they are.
// The undo gives everything back byte for byte.
TEST_F(CliTest, PlaylistsFollowUnlessTurnedOffAndInAPlayersFolderToo)
{
    TestDir tree;
    TestDir player;
    tree.createAll({"al/01 A.mp3", "al/01 A.lrc"});
    tree.create("al/album.m3u", "#EXTM3U\r\n01 A.mp3\r\n");
    player.create("mix.m3u8", tree / "al/01 A.mp3\n");
    const std::vector<std::string> before = tree.list();

    const CliResult off = Run({"-q", "--no-playlists", "--playlists-in", player.path(), tree.path()});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"al/", "al/01 A.lrc", "al/A.mp3", "al/album.m3u"}));
    EXPECT_EQ(tree.read("al/album.m3u"), "#EXTM3U\r\n01 A.mp3\r\n");
    EXPECT_EQ(player.read("mix.m3u8"), tree / "al/01 A.mp3\n");
    ASSERT_EQ(Run({"--undo", "-y", "-q"}).status, 0);
    ASSERT_EQ(tree.list(), before);

    const CliResult on = Run({"-0", "-q", "--playlists-in", player.path(), tree.path()});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(tree.read("al/album.m3u"), "#EXTM3U\r\nA.mp3\r\n");
    EXPECT_EQ(player.read("mix.m3u8"), tree / "al/A.mp3\n");
    auto record = [](const std::vector<std::string>& fields) {
        std::string out;
        for (const std::string& field : fields)
            out.append(field).push_back('\0');
        return out;
    };
    EXPECT_NE(on.out.find(record({"followed", tree / "al/01 A.lrc", tree / "al/A.lrc", ""})),
              std::string::npos) << on.out;
    EXPECT_NE(on.out.find(record({"playlist", tree / "al/album.m3u", tree / "al/album.m3u", "1"})),
              std::string::npos) << on.out;
    EXPECT_NE(on.out.find(record({"playlist", player / "mix.m3u8", player / "mix.m3u8", "1"})),
              std::string::npos) << on.out;

    const CliResult undo = Run({"--undo", "-y"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.list(), before);
    EXPECT_EQ(tree.read("al/album.m3u"), "#EXTM3U\r\n01 A.mp3\r\n");
    EXPECT_EQ(player.read("mix.m3u8"), tree / "al/01 A.mp3\n");
    EXPECT_NE(undo.out.find(" has its content from before the job back\n"), std::string::npos) << undo.out;
}

// What the user may want to choose differently is said at the end of a job and of a dry run.
TEST_F(CliTest, EndNotesForUnchosenTypesAndNamesThatBeginWithADash)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> args;
        std::string note;   // part of standard error, or empty for neither note
    };
    const Case cases[] = {
        {"m4a only, mp3 chosen", {"01 a.m4a", "02 b.M4A", "03 c.flac", "cover.jpg"}, {"-t", "mp3"},
         "pelrin-cli: no mp3 file was found; 2 m4a files and 1 flac file were not examined (choose them "
         "with -t or in the dialog)\n"},
        {"m4a only, dry run", {"01 a.m4a"}, {"-n", "-t", "mp3,opus"},
         "pelrin-cli: no mp3 or opus file was found; 1 m4a file was not examined"},
        {"a file of the types found", {"01 a.m4a", "02 b.mp3"}, {"-t", "mp3"}, ""},
        {"a name that begins with '-'", {"01 - Speak to Me.mp3"}, {"-t", "mp3"},
         "pelrin-cli: 1 new name begins with '-' ('- Speak to Me.mp3'), which most commands read as an "
         "option; --separators would name it 'Speak to Me.mp3'\n"},
        {"dry run of such a name", {"01 - Speak to Me.mp3"}, {"-n", "-t", "mp3"},
         "1 new name would begin with '-' ('- Speak to Me.mp3')"},
        {"separators give no such name", {"01 - Speak to Me.mp3"}, {"--separators", "-t", "mp3"}, ""},
        // Where the separators would cut an artist's number, the note names no other name.
        {"an artist's number", {"311 - Transistor - 07 What Was I Thinking.mp3"}, {"-t", "mp3"},
         "pelrin-cli: 1 new name begins with '-' ('- Transistor - 07 What Was I Thinking.mp3'), which most "
         "commands read as an option\n"},
        {"a number of three digits", {"311 - Amber.mp3"}, {"-t", "mp3"},
         "('- Amber.mp3'), which most commands read as an option\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir tree;
        tree.createAll(c.files);
        std::vector<std::string> args = c.args;
        args.push_back(tree.path());
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        if (c.note.empty()) {
            EXPECT_EQ(result.err.find("was not examined"), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("with '-'"), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find(c.note), std::string::npos) << result.err;
        }
    }
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

std::string JobsDir(const TestDir& home)
{
    return home / "state/pelrin/jobs";
}

// The one journal of the jobs folder.
std::string OnlyJournal(const TestDir& home)
{
    std::vector<std::string> names;
    DirHandle dir(::opendir(JobsDir(home).c_str()));
    while (dir) {
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        if (std::string_view(entry->d_name).ends_with(".journal"))
            names.push_back(entry->d_name);
    }
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : JobsDir(home) + "/" + names[0];
}

// --undo -o onto a file the undo renames back would empty the music file: refused, nothing
// renamed, the file byte for byte as it was.
TEST_F(CliTest, UndoRefusesAResultsFileItWouldRenameBack)
{
    TestDir tree;
    tree.create("01 A.mp3", "music");
    tree.create("02 B.mp3", "more");
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    for (const std::string& target : {tree / "A.mp3", tree / "01 A.mp3"}) {
        SCOPED_TRACE(target);
        const CliResult undo = Run({"--undo", "-y", "-o", target});
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find("it is one of the files the undo renames back"), std::string::npos)
            << undo.err;
        EXPECT_EQ(tree.read("A.mp3"), "music");
        EXPECT_EQ(tree.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));
    }
}

// A file already given its old name back by hand is passed over: the undo ends well and the job
// is undone, not left partly undone.
TEST_F(CliTest, UndoOfAFileRenamedBackByHandEndsUndone)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "02 B.mp3"});
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    ASSERT_EQ(::rename((tree / "A.mp3").c_str(), (tree / "01 A.mp3").c_str()), 0);
    const CliResult undo = Run({"--undo", "-y"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));
    const std::string jobs = Run({"--jobs"}).out;
    EXPECT_NE(jobs.find("\t" + tree.path() + "\t0 renames\tundone\n"), std::string::npos) << jobs;
}

// An undo that took nothing back (every file has its old name already) asks on a terminal whether
// to mark the job undone: No, the default, keeps it offered; y marks it, so that the next undo
// offers the job before it. -y answers the undo's own question, never this one.
TEST_F(CliTest, OnATerminalAnUndoThatTookNothingBackAsksToMarkTheJobUndone)
{
    struct Case {
        const char* answer;
        const char* listed;   // the job's state in --jobs afterwards
    };
    for (const Case c : {Case{"\n", "\t1 rename\toffered\n"}, Case{"n\n", "\t1 rename\toffered\n"},
                         Case{"y\n", "\t0 renames\tundone\n"}}) {
        SCOPED_TRACE(c.answer);
        TestDir tree;
        tree.createAll({"01 A.mp3"});
        ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
        ASSERT_EQ(::rename((tree / "A.mp3").c_str(), (tree / "01 A.mp3").c_str()), 0);
        Terminal term({"--undo", "-y", "-q"});
        ASSERT_TRUE(term.Expect("Mark the job as undone all the same")) << term.screen;
        ASSERT_TRUE(term.Expect("[y/N] ")) << term.screen;
        term.Type(c.answer);
        term.Finish();
        const std::string jobs = Run({"--jobs"}).out;
        EXPECT_NE(jobs.find("\t" + tree.path() + c.listed), std::string::npos)
            << jobs << term.screen;
        EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3"}));
    }
}

// A journal held by a running job (its lock, here taken by the test): the undo says so, exits 2
// and renames nothing.
TEST_F(CliTest, UndoOfAJobStillRunningRenamesNothing)
{
    TestDir tree;
    tree.createAll({"01 A.mp3"});
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    FdHandle held(::open(OnlyJournal(home).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    const CliResult undo = Run({"--undo", "-y"});
    EXPECT_EQ(undo.status, 2);
    EXPECT_EQ(undo.err, "pelrin-cli: The last job, in " + tree.path() +
                            ", is still running. It can be undone when it has ended.\n");
    EXPECT_EQ(tree.list(), std::vector<std::string>{"A.mp3"});
    EXPECT_NE(Run({"--jobs"}).out.find("\trunning\n"), std::string::npos);
}

// A page of NUL bytes between the records of the last journal: plain --undo refuses and names
// it, --jobs shows it damaged, and --undo JOURNAL takes back the renames before the damage.
TEST_F(CliTest, ADamagedJournalIsNamedAndTakenBackUpToTheDamageWhenNamed)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "02 B.mp3"});
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    const std::string path = OnlyJournal(home);
    const std::string text = TestDir::ReadFile(path);
    const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text.substr(0, last) << std::string(4096, '\0') << text.substr(last);
    }
    const std::string damage = path + " is damaged at byte " + std::to_string(last) +
                               ": NUL bytes are followed by more of the journal";
    const CliResult plain = Run({"--undo", "-y"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "pelrin-cli: The last job cannot be undone: its journal cannot be read. " +
                             damage + " Nothing has been renamed back.\n");
    EXPECT_NE(Run({"--jobs"}).out.find("\tdamaged: " + damage + "\n"), std::string::npos);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"A.mp3", "B.mp3"}));

    const CliResult named = Run({"--undo", "-y", path});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.err.find(damage + " Only the 1 rename recorded before the damage"),
              std::string::npos)
        << named.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "B.mp3"}));
    EXPECT_EQ(TestDir::ReadFile(path + ".damaged").size(), text.size() + 4096);
}

// A jobs folder others may write: the job would write a journal its undo refuses, so it does not
// start: exit 2, nothing renamed.
TEST_F(CliTest, AJobDoesNotStartWhereItsUndoWouldRefuseTheJournal)
{
    TestDir tree;
    tree.createAll({"01 A.mp3"});
    ASSERT_EQ(Run({"-q", "-n", tree.path()}).status, 0);
    ::mkdir((home / "state").c_str(), 0700);
    ::mkdir((home / "state/pelrin").c_str(), 0700);
    ::mkdir(JobsDir(home).c_str(), 0700);
    ASSERT_EQ(::chmod(JobsDir(home).c_str(), 0777), 0);
    const CliResult job = Run({tree.path()});
    EXPECT_EQ(job.status, 2);
    EXPECT_NE(job.err.find(JobsDir(home) + " is not trusted: its folder may be written by others, "
                                            "so the undo would refuse a journal in it; nothing has "
                                            "been renamed"),
              std::string::npos)
        << job.err;
    EXPECT_EQ(tree.list(), std::vector<std::string>{"01 A.mp3"});
}

} // namespace
} // namespace pelrin

namespace pelrin {
namespace {

// Writes at path a journal of a job on dir (whose stat is top) holding records copies of one
// rename record, from oldName to newName in dir; returns path.
std::string WriteRepeatedJournal(const std::string& path, const std::string& dir,
                                 const struct stat& top, dev_t device, ino_t inode,
                                 const std::string& oldName, const std::string& newName, int records)
{
    testing::JournalText text(dir, top.st_dev, top.st_ino);
    std::string& lines = text.Text();
    text.Rename(device, inode, dir + "/" + oldName, dir + "/" + newName);
    const std::string record = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    lines.reserve(lines.size() + record.size() * static_cast<std::size_t>(records));
    for (int i = 1; i < records; ++i)
        lines += record;
    text.WriteTo(path);
    return path;
}

// The folder workers for the runs of a scope (PELRIN_FOLDER_WORKERS), the job's and the undo's:
// their threads' memory counts as much as the records'.
class ScopedWorkers {
public:
    explicit ScopedWorkers(int count) { ::setenv("PELRIN_FOLDER_WORKERS", std::to_string(count).c_str(), 1); }
    ~ScopedWorkers() { ::unsetenv("PELRIN_FOLDER_WORKERS"); }
    ScopedWorkers(const ScopedWorkers&) = delete;
    ScopedWorkers& operator=(const ScopedWorkers&) = delete;
};

// The undo of a journal of a million records holds one record at a time: with and without
// --results, in 4 folder workers, its memory stays within 8 MB of what an undo of one record
// takes. (The records are of renames never made, so the test needs one file, not a million.)
TEST_F(CliTest, UndoOfAMillionRecordsStaysFlat)
{
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine and adds shadow memory: the peak says
    // nothing about the program's own. The plain build measures it.
    GTEST_SKIP() << "memory is measured in the build without sanitizers";
#endif
    TestDir tree, out;
    tree.createAll({"01 A.mp3"});
    struct stat top {}, file {};
    ASSERT_EQ(::stat(tree.path().c_str(), &top), 0);
    ASSERT_EQ(::stat((tree / "01 A.mp3").c_str(), &file), 0);
    ::mkdir((home / "state").c_str(), 0700);
    ::mkdir((home / "state/pelrin").c_str(), 0700);
    ::mkdir(JobsDir(home).c_str(), 0700);
    auto write = [&](const std::string& name, int records) {
        return WriteRepeatedJournal(JobsDir(home) + "/" + name, tree.path(), top, file.st_dev,
                                    file.st_ino, "01 A.mp3", "A.mp3", records);
    };
    const std::string small = write("20200101T000000.000000-1.journal", 1);
    const std::string large = write("20200101T000000.000000-2.journal", 1000000);
    const ScopedWorkers workers(4);
    // Every record passes over (the file already has its old name): nothing is renamed back,
    // the journal gets no mark and stays offered, so each run reads all of it again.
    const CliResult baseline = Run({"--undo", "-y", small});
    ASSERT_EQ(baseline.status, 1) << baseline.err;
    for (const bool results : {false, true}) {
        SCOPED_TRACE(results ? "with --results" : "without --results");
        std::vector<std::string> args{"--undo", "-y", large};
        if (results)
            args.insert(args.end(), {"-o", out / "undo.txt"});
        const CliResult undo = Run(args);
        EXPECT_EQ(undo.status, 1) << undo.err;
        EXPECT_NE(undo.err.find("Nothing was renamed back: all 1000000 files"), std::string::npos)
            << undo.err;
        EXPECT_LT(undo.peakKiB - baseline.peakKiB, 8 * 1024)
            << undo.peakKiB << " KiB against " << baseline.peakKiB << " KiB";
        Journal read;
        ReadJournal(large, &read, nullptr);
        EXPECT_EQ(read.state, JournalState::kOffered);
    }
}

// Runs pelrin-cli with args, its standard output thrown away (a million lines need not be held by
// the test), and gives its exit status and the most memory it held.
CliResult RunWithoutOutput(const std::vector<std::string>& args)
{
    const testing::QuietRun run = testing::RunQuietly(PELRIN_CLI, args);
    CliResult result;
    result.status = run.status;
    result.err = run.err;
    result.peakKiB = run.peakKiB;
    return result;
}

// A million records of which none can be taken back (the files are gone): the undo keeps every
// one for the next undo, and neither it nor that next undo, which reads the million keep lines,
// holds more than 8 MB above an undo of one such record.
TEST_F(CliTest, UndoOfAMillionRecordsThatAllFailStaysFlat)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "memory is measured in the build without sanitizers";
#endif
    TestDir tree, out;
    struct stat top {};
    ASSERT_EQ(::stat(tree.path().c_str(), &top), 0);
    ::mkdir((home / "state").c_str(), 0700);
    ::mkdir((home / "state/pelrin").c_str(), 0700);
    ::mkdir(JobsDir(home).c_str(), 0700);
    auto write = [&](const std::string& name, int records) {
        return WriteRepeatedJournal(JobsDir(home) + "/" + name, tree.path(), top, top.st_dev,
                                    99999999, "01 Gone.mp3", "Gone.mp3", records);
    };
    const std::string small = write("20200101T000000.000000-1.journal", 1);
    const std::string large = write("20200101T000000.000000-2.journal", 1000000);
    const CliResult baseline = RunWithoutOutput({"--undo", "-y", "-o", out / "small.txt", small});
    ASSERT_EQ(baseline.status, 1) << baseline.err;
    for (const char* run : {"the first undo", "the next undo"}) {
        SCOPED_TRACE(run);
        const CliResult undo = RunWithoutOutput({"--undo", "-y", "-o", out / "undo.txt", large});
        EXPECT_EQ(undo.status, 1) << undo.err;
        EXPECT_NE(undo.err.find("1000000 files were not renamed back"), std::string::npos) << undo.err;
        EXPECT_LT(undo.peakKiB - baseline.peakKiB, 8 * 1024)
            << undo.peakKiB << " KiB against " << baseline.peakKiB << " KiB";
        Journal read;
        ReadJournal(large, &read, nullptr);
        EXPECT_EQ(read.state, JournalState::kPartlyUndone);
        EXPECT_EQ(read.records, 1000000u);
    }
}

// Another program cuts the journal while a job runs: the job stops with a message that says so
// and exit 3 (no signal ends it), and results.txt holds a whole line for every rename made. The
// job is held mid-way by a standard output that nobody reads until the journal is cut. Its undo
// takes back the renames whose records are left and says how many it cannot: cut to nothing (the
// job writes its header again) and cut in the middle of the records.
TEST_F(CliTest, AJournalCutUnderARunningJobStopsItAndItsUndoCountsTheLostRenames)
{
    // The journal's length after the cut, from its content's length (up to the first NUL).
    struct Cut {
        const char* name;
        off_t (*size)(off_t content);
    };
    const Cut cuts[] = {
        {"cut to nothing", [](off_t) { return off_t{0}; }},
        {"cut in the middle", [](off_t content) { return content / 2; }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::filesystem::remove_all(home / "state/pelrin/jobs");
        TestDir tree;
        TestDir out;
        for (int i = 0; i < 2000; ++i)
            tree.create(std::to_string(i + 10) + " Song number " + std::to_string(i) + ".mp3");
        int stdoutPipe[2];
        int stderrPipe[2];
        ASSERT_EQ(::pipe(stdoutPipe), 0);
        ASSERT_EQ(::pipe(stderrPipe), 0);
        const std::string results = out / "results.txt";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(stdoutPipe[1], 1);
            ::dup2(stderrPipe[1], 2);
            const char* argv[] = {PELRIN_CLI, "--skip", "-q", "-o", results.c_str(),
                                  tree.path().c_str(), nullptr};
            ::execv(PELRIN_CLI, const_cast<char**>(argv));
            ::_exit(127);
        }
        ::close(stdoutPipe[1]);
        ::close(stderrPipe[1]);
        // The job is held once its standard output is full: results.txt stops growing.
        off_t last = -1;
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            struct stat st {};
            const off_t size = ::stat(results.c_str(), &st) == 0 ? st.st_size : 0;
            if (size > 0 && size == last)
                break;
            last = size;
        }
        std::vector<std::string> journals;
        for (const auto& entry : std::filesystem::directory_iterator(home / "state/pelrin/jobs"))
            if (entry.path().filename().string()[0] != '.')
                journals.push_back(entry.path().string());
        ASSERT_EQ(journals.size(), 1u);
        std::string journalText;
        {
            std::ifstream in(journals[0], std::ios::binary);
            journalText.assign(std::istreambuf_iterator<char>(in), {});
        }
        const off_t content = static_cast<off_t>(journalText.find('\0'));
        ASSERT_EQ(::truncate(journals[0].c_str(), cut.size(content)), 0);
        ReadAll(stdoutPipe[0]);
        const std::string err = ReadAll(stderrPipe[0]);
        ::close(stdoutPipe[0]);
        ::close(stderrPipe[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 3) << err;
        EXPECT_NE(err.find("the journal was changed by another program"), std::string::npos) << err;

        int renamed = 0;
        for (const std::string& name : tree.list())
            renamed += name[0] == 'S';
        EXPECT_GT(renamed, 0);
        EXPECT_LT(renamed, 2000);
        std::ifstream in(results);
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ASSERT_NE(line.find("' is now '"), std::string::npos) << line;
            ++lines;
        }
        EXPECT_EQ(lines, renamed);

        // The undo takes back what the journal still holds and names the count of the rest, which
        // --jobs shows as well.
        const CliResult jobs = Run({"--jobs"});
        const CliResult undo = Run({"--undo", "-y", "-o", out / "undo.txt"});
        int stillRenamed = 0;
        for (const std::string& name : tree.list())
            stillRenamed += name[0] == 'S';
        const int lost = stillRenamed;
        if (cut.size(content) == 0)
            EXPECT_EQ(lost, renamed);
        else
            EXPECT_LT(lost, renamed);
        EXPECT_NE(undo.err.find(std::to_string(lost) + " renames of this job could not be recorded "
                                "(its journal was cut while it ran)"),
                  std::string::npos)
            << undo.err;
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_NE(jobs.out.find("\toffered: " + std::to_string(lost) + " renames of this job could "
                                "not be recorded"),
                  std::string::npos)
            << jobs.out;
    }
}

} // namespace
} // namespace pelrin
