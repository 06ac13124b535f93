// pelrin-cli's output for unkind names and in pipes: names that are not printable as they are
// come out in $'...' quoting on a terminal and in a pipe, --null records give back the exact
// bytes, a closed standard output does not stop the work, a results file never costs a file, and
// an undo is confirmed.

#include "engine/testdir.h"
#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "support/testhome.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

struct CliRun {
    int status = -1;
    std::string out;   // standard output (on a terminal: everything the terminal showed)
    std::string err;
};

// Everything fd gives until its end (the project's own reader).
std::string ReadAll(int fd)
{
    std::string text;
    pelrin::ReadAll(fd, &text);
    return text;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

[[noreturn]] void Exec(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    for (const std::string& setting : env) {
        const std::size_t equals = setting.find('=');
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(PELRIN_CLI)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(PELRIN_CLI, argv.data());
    ::_exit(127);
}

// Settings and journals in the tests' home, emptied for each test; home holds a test's own files.
class CliNamesTest : public ::testing::Test {
protected:
    void SetUp() override { test::FreshHome(); }

    // Standard input from /dev/null, standard error to a file (read at the end), standard output
    // to a pipe read whole, or read up to its first line and then closed.
    CliRun Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               bool closeAfterFirstLine = false)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        const std::string errPath = home / "stderr.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(out[1], 1);
            ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            Exec(args, env);
        }
        ::close(out[1]);
        CliRun result;
        if (closeAfterFirstLine) {
            char c = 0;
            while (::read(out[0], &c, 1) == 1 && c != '\n')
                result.out.push_back(c);
        } else {
            result.out = ReadAll(out[0]);
        }
        ::close(out[0]);
        result.status = ExitStatus(pid);
        result.err = TestDir::ReadFile(errPath);
        return result;
    }

    // Standard input, output and error on one pseudo-terminal; answer is typed once prompt has
    // appeared.
    CliRun RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& prompt = {}, const std::string& answer = {},
                         bool stdoutToPipe = false)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::close(out[0]);
            if (stdoutToPipe)
                ::dup2(out[1], 1);
            Exec(args, env);
        }
        ::close(out[1]);
        FdHandle terminal(master);
        FdHandle pipeOut(out[0]);
        CliRun result;
        bool answered = prompt.empty();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{terminal.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[1024];
            const ssize_t n = ::read(terminal.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;   // EIO: the program has ended and closed the terminal
            result.err.append(buffer, static_cast<std::size_t>(n));
            if (!answered && result.err.find(prompt) != std::string::npos) {
                ::write(terminal.get(), answer.data(), answer.size());
                answered = true;
            }
        }
        result.out = stdoutToPipe ? ReadAll(pipeOut.get()) : result.err;
        result.status = ExitStatus(pid);
        return result;
    }

    TestDir home;
};

// A byte that would act on a terminal: a control character other than the line ending (and the
// carriage return that a terminal adds to it and the progress line uses), or DEL.
bool HasControlByte(const std::string& text)
{
    for (const unsigned char c : text) {
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7f)
            return true;
    }
    return false;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The unkind names: an escape sequence, a newline, a tab, a quote, a byte that is no UTF-8, and a
// valid UTF-8 name.
const std::vector<std::string> kNames = {"01 \x1b[31mRed.mp3", "02 two\nlines.mp3",
                                         "03 tab\there.mp3",   "04 It's Mine.mp3",
                                         "05 bad \xff.mp3",    "06 caf\xc3\xa9.mp3"};

std::string Stripped(const std::string& name)
{
    return name.substr(3);
}

enum class Mode { kJob, kDryRun, kUndo };

struct NamesCase {
    const char* what;
    Mode mode;
    bool terminal;
    const char* locale;
};

class CliNames : public CliNamesTest, public ::testing::WithParamInterface<NamesCase> {
protected:
    // The tree with the unkind names, renamed by a job first for an undo; the arguments to run.
    std::vector<std::string> Prepare(const TestDir& tree, Mode mode, bool null)
    {
        for (const std::string& name : kNames)
            tree.create(name);
        if (mode == Mode::kUndo) {
            EXPECT_EQ(Run({"-q", tree.path()}).status, 0);
            return null ? std::vector<std::string>{"--undo", "-y", "-0"}
                        : std::vector<std::string>{"--undo", "-y"};
        }
        std::vector<std::string> args;
        if (mode == Mode::kDryRun)
            args.push_back("-n");
        if (null)
            args.push_back("-0");
        args.push_back(tree.path());
        return args;
    }
};

TEST_P(CliNames, NoControlByteReachesEitherStreamAndEachOutcomeIsOneLine)
{
    const NamesCase& c = GetParam();
    TestDir tree;
    const std::vector<std::string> args = Prepare(tree, c.mode, false);
    const std::vector<std::string> env{std::string("LC_ALL=") + c.locale};
    const CliRun run = c.terminal ? RunOnTerminal(args, env) : Run(args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.terminal) {
        // The progress line names what the counts are, and is wiped before the first line.
        const char* done = c.mode == Mode::kDryRun ? " would rename"
                           : c.mode == Mode::kUndo ? " renamed back"
                                                   : " renamed";
        EXPECT_NE(run.err.find("6 examined, 6" + std::string(done)), std::string::npos) << run.err;
    }
    EXPECT_FALSE(HasControlByte(run.out)) << run.out;
    EXPECT_FALSE(HasControlByte(run.err)) << run.err;

    // Every file has its one "is now" line, on a line of its own.
    EXPECT_EQ(Count(run.out, " is now "), kNames.size()) << run.out;
    std::size_t lines = 0;
    for (std::size_t at = run.out.find(" is now "); at != std::string::npos;
         at = run.out.find(" is now ", at + 1)) {
        // A line starts after a line ending, or after the progress line was wiped with '\r'.
        const std::size_t start = run.out.find_last_of("\r\n", at);
        const std::size_t begin = start == std::string::npos ? 0 : start + 1;
        if (run.out.compare(begin, 1, "'") == 0 || run.out.compare(begin, 2, "$'") == 0)
            ++lines;
    }
    EXPECT_EQ(lines, kNames.size()) << run.out;

    // A plain name prints as it is; a quote, a newline, a tab, an escape and a byte that is no
    // character are escaped; a UTF-8 name prints as it is only in a UTF-8 locale.
    const std::string dir = tree.path() + "/";
    const bool utf8 = std::string(c.locale) == "C.UTF-8";
    const bool undo = c.mode == Mode::kUndo;
    const std::string cafe = undo ? "'" + dir + "caf\xc3\xa9.mp3'" : "'" + dir + "06 caf\xc3\xa9.mp3'";
    EXPECT_EQ(run.out.find(cafe) != std::string::npos, utf8) << run.out;
    for (const char* escaped : {"\\033[31mRed.mp3'", "two\\nlines.mp3'", "tab\\there.mp3'",
                                "It\\'s Mine.mp3'", "bad \\377.mp3'"})
        EXPECT_NE(run.out.find(escaped), std::string::npos) << escaped << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNames,
    ::testing::Values(NamesCase{"job_pipe_utf8", Mode::kJob, false, "C.UTF-8"},
                      NamesCase{"job_terminal_c", Mode::kJob, true, "C"},
                      NamesCase{"dry_run_terminal_utf8", Mode::kDryRun, true, "C.UTF-8"},
                      NamesCase{"dry_run_pipe_c", Mode::kDryRun, false, "C"},
                      NamesCase{"undo_pipe_c", Mode::kUndo, false, "C"},
                      NamesCase{"undo_terminal_utf8", Mode::kUndo, true, "C.UTF-8"}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.what); });

// --null: word, old name, new name, reason, each ended by a NUL.
std::vector<std::vector<std::string>> Records(const std::string& out)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = out.find('\0'); end != std::string::npos;
         start = end + 1, end = out.find('\0', start)) {
        fields.push_back(out.substr(start, end - start));
        if (fields.size() == 4) {
            records.push_back(fields);
            fields.clear();
        }
    }
    EXPECT_TRUE(fields.empty() && start == out.size()) << "a record is cut short";
    return records;
}

class CliNull : public CliNames {};

TEST_P(CliNull, RecordsGiveBackTheExactBytes)
{
    const NamesCase& c = GetParam();
    TestDir tree;
    tree.create("sub/keep.mp3");
    tree.create("07 A.mp3");
    tree.create("A.mp3");
    const std::vector<std::string> args = Prepare(tree, c.mode, true);
    const CliRun run = Run(args, {std::string("LC_ALL=") + c.locale});
    EXPECT_EQ(run.status, 0) << run.err;

    std::map<std::string, std::string> renamed;   // old name -> new name
    std::set<std::string> others;
    for (const std::vector<std::string>& r : Records(run.out)) {
        if (r[0] == "renamed") {
            EXPECT_EQ(r[3], "");
            // A rename's file comes up again under its new name when the listing shows it.
            renamed[r[1]] = r[2];
        } else {
            others.insert(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]);
        }
    }
    std::map<std::string, std::string> expected;
    for (const std::string& name : kNames) {
        if (c.mode == Mode::kUndo)
            expected[tree / Stripped(name)] = tree / name;
        else
            expected[tree / name] = tree / Stripped(name);
    }
    EXPECT_EQ(renamed, expected);
    if (c.mode != Mode::kUndo) {
        EXPECT_TRUE(others.count("unchanged|" + (tree / "sub/keep.mp3") + "|" +
                                 (tree / "sub/keep.mp3") + "|"));
        const std::string word = c.mode == Mode::kDryRun ? "would-ask" : "skipped";
        EXPECT_TRUE(others.count(word + "|" + (tree / "07 A.mp3") + "|" + (tree / "A.mp3") +
                                 "|the new name is taken"))
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNull,
    ::testing::Values(NamesCase{"job", Mode::kJob, false, "C"},
                      NamesCase{"dry_run", Mode::kDryRun, false, "C.UTF-8"},
                      NamesCase{"undo", Mode::kUndo, false, "C"}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return std::string(info.param.what); });

// Enough files with long names that the lines take several writes: standard output is closed by
// its reader after the first line, while the work still has lines to print.
std::vector<std::string> ManyFiles(const TestDir& tree)
{
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        std::string name = std::to_string(10 + i) + " " + std::string(200, 'a' + i % 26) +
                           std::to_string(i) + ".mp3";
        tree.create(name);
        names.push_back(name);
    }
    return names;
}

TEST_F(CliNamesTest, ClosedStandardOutputStopsThePrintingButNotTheJobOrTheUndo)
{
    TestDir tree;
    const std::vector<std::string> names = ManyFiles(tree);
    const std::vector<std::string> before = tree.list();

    const CliRun job = Run({"-o", home / "job.txt", tree.path()}, {}, true);
    EXPECT_EQ(job.status, 1) << job.err;
    EXPECT_NE(job.err.find("standard output could not be written"), std::string::npos) << job.err;
    std::vector<std::string> renamed;
    for (const std::string& name : names)
        renamed.push_back(name.substr(name.find(' ') + 1));
    std::sort(renamed.begin(), renamed.end());
    EXPECT_EQ(tree.list(), renamed);
    // The results file has every line all the same.
    EXPECT_EQ(Count(TestDir::ReadFile(home / "job.txt"), " is now "), names.size());

    const CliRun undo = Run({"--undo", "-y"}, {}, true);
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(tree.list(), before);
}

struct ResultsCase {
    const char* what;
    const char* results;   // {T}: the tree, {H}: a folder outside it
    const char* message;
};

class CliResultsTarget : public CliNamesTest, public ::testing::WithParamInterface<ResultsCase> {};

// Every file keeps its bytes and its name, and the job stops before it starts.
TEST_P(CliResultsTarget, IsRefusedAndCostsNoFile)
{
    TestDir tree;
    TestDir outside;
    tree.createAll({"01 One.mp3", "02 Two.mp3", "sub/03 Three.mp3", "notes.txt"});
    outside.create("song.mp3", "music");
    ASSERT_EQ(::mkfifo((outside / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::link((tree / "02 Two.mp3").c_str(), (outside / "hard link.txt").c_str()), 0);
    ASSERT_EQ(::symlink((tree / "01 One.mp3").c_str(), (outside / "link.txt").c_str()), 0);
    std::string results = GetParam().results;
    results.replace(0, 3, results.compare(0, 3, "{T}") == 0 ? tree.path() : outside.path());
    std::map<std::string, std::string> before;
    for (const TestDir* dir : {&tree, &outside}) {
        for (const std::string& name : dir->list())
            before[*dir / name] = name.back() == '/' || name == "fifo" ? "" : dir->read(name);
    }

    const CliRun run = Run({"-o", results, tree.path()});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(results), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    std::map<std::string, std::string> after;
    for (const TestDir* dir : {&tree, &outside}) {
        for (const std::string& name : dir->list())
            after[*dir / name] = name.back() == '/' || name == "fifo" ? "" : dir->read(name);
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliResultsTarget,
    ::testing::Values(
        ResultsCase{"music_file_in_the_tree", "{T}/01 One.mp3", "in the job's tree"},
        ResultsCase{"future_music_name_in_the_tree", "{T}/sub/04 results.mp3", "in the job's tree"},
        ResultsCase{"link_to_a_music_file", "{H}/link.txt", "in the job's tree"},
        ResultsCase{"hard_link_of_a_music_file", "{H}/hard link.txt", "hard links"},
        ResultsCase{"fifo", "{H}/fifo", "FIFO"},
        ResultsCase{"directory", "{T}/sub", "directory"}),
    [](const ::testing::TestParamInfo<ResultsCase>& info) { return std::string(info.param.what); });

// A results file beside the music that the job does not rename, and an old file outside the
// tree, are written as before.
TEST_F(CliNamesTest, ResultsFileThatTheJobLeavesAloneIsWritten)
{
    TestDir tree;
    tree.createAll({"01 One.mp3"});
    const CliRun inTree = Run({"-n", "-o", tree / "results.txt", tree.path()});
    EXPECT_EQ(inTree.status, 0) << inTree.err;
    EXPECT_EQ(tree.read("results.txt"), "'" + (tree / "01 One.mp3") + "' is now '" +
                                            (tree / "One.mp3") + "'\n");
    home.create("old.txt", "old lines");
    const CliRun outside = Run({"-o", home / "old.txt", tree.path()});
    EXPECT_EQ(outside.status, 0) << outside.err;
    EXPECT_EQ(Count(TestDir::ReadFile(home / "old.txt"), " is now "), 1u);
}

TEST_F(CliNamesTest, UndoAsksOnATerminalAndNeedsYesWithoutOne)
{
    TestDir tree;
    tree.createAll({"01 A.mp3", "02 B.mp3"});
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    const std::vector<std::string> renamed = tree.list();
    const std::string question = "Undo? [y/N] ";

    const CliRun no = RunOnTerminal({"--undo", "-q"}, {}, question, "n\n", true);
    EXPECT_EQ(no.status, 2) << no.err;
    EXPECT_NE(no.err.find(" in " + tree.path() + " (2 renames).\r\n" + question),
              std::string::npos)
        << no.err;
    EXPECT_EQ(tree.list(), renamed);

    const CliRun quiet = Run({"--undo"});
    EXPECT_EQ(quiet.status, 2);
    EXPECT_NE(quiet.err.find("--undo needs -y (--yes)"), std::string::npos) << quiet.err;
    EXPECT_EQ(tree.list(), renamed);

    const CliRun yes = RunOnTerminal({"--undo", "-q"}, {}, question, "y\n", true);
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));

    // Once more without a terminal, confirmed with --yes: the job is taken back.
    ASSERT_EQ(Run({"-q", tree.path()}).status, 0);
    const CliRun script = Run({"--undo", "--yes"});
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"01 A.mp3", "02 B.mp3"}));
}

// --jobs names each journal by the file name that --undo takes.
TEST_F(CliNamesTest, JobsNamesTheJournalThatUndoTakes)
{
    TestDir first, second;
    first.createAll({"01 A.mp3"});
    second.createAll({"02 B.mp3"});
    ASSERT_EQ(Run({"-q", first.path()}).status, 0);
    ASSERT_EQ(Run({"-q", second.path()}).status, 0);
    const CliRun jobs = Run({"--jobs"});
    EXPECT_EQ(jobs.status, 0);
    const auto journalOf = [&](const std::string& top) {
        const std::size_t line = jobs.out.find(top);
        EXPECT_NE(line, std::string::npos) << jobs.out;
        const std::size_t start = jobs.out.rfind('\n', line);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return jobs.out.substr(from, jobs.out.find('\t', from) - from);
    };
    // The older job, by its name, though it is not the last.
    const CliRun undo = Run({"--undo", "-y", journalOf(first.path())});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(first.list(), (std::vector<std::string>{"01 A.mp3"}));
    EXPECT_EQ(second.list(), (std::vector<std::string>{"B.mp3"}));
    // The name written after '=', as --help shows it.
    const CliRun joined = Run({"--undo=" + journalOf(second.path()), "-y"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(second.list(), (std::vector<std::string>{"02 B.mp3"}));
}

} // namespace
} // namespace pelrin
