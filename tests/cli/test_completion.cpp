// The completions of pelrin-cli through the real shells: typed into an interactive bash (with
// bash-completion) or zsh (with compinit) on a pseudo-terminal, the completion file loaded, a Tab
// after each command line, then the line as the shell reads it is echoed back and the candidates
// it listed are looked at; fish is asked with "complete -C".

#include "engine/testdir.h"
#include "platform/os/handles.h"
#include "support/testhome.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing::TestDir;

// Whether program is found on the PATH.
bool Installed(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// An interactive shell on a pseudo-terminal, in dir: bash with bash-completion, or zsh with its
// completion system, each with the completion file loaded.
class Shell {
public:
    enum Kind { kBash, kZsh };

    Shell(Kind kind, const std::string& dir)
    {
        int master = -1;
        m_pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::setenv("INPUTRC", "/dev/null", 1);
            ::setenv("TERM", "dumb", 1);
            if (kind == kBash)
                ::execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
            else
                ::execlp("zsh", "zsh", "-f", "-i", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_terminal.reset(master);
        if (kind == kBash)
            Type("source /usr/share/bash-completion/bash_completion; source " PELRIN_COMPLETION
                 "; bind 'set show-all-if-ambiguous on'; bind 'set completion-query-items 0';"
                 " echo READY\r");
        else
            Type("fpath=(" PELRIN_COMPLETION_DIR " $fpath); autoload -U compinit; compinit -u -D;"
                 " zstyle ':completion:*' list-prompt ''; echo READY\r");
        ReadUntil("\nREADY");
    }

    ~Shell()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Types line and a Tab; returns the line as the shell then reads it, and in *listed what the
    // shell showed meanwhile (the candidates, when there are several).
    std::string Complete(const std::string& line, std::string* listed)
    {
        const std::string marker = "<<" + std::to_string(++m_count);
        const std::size_t start = m_screen.size();
        // Tab; to the start of the line; echo in front of it; to its end; run.
        Type(line + "\t\x01" + "echo \"" + marker + "\" \x05 \">>\"\r");
        // The echo's output, not the command line typed (where the marker is in quotes).
        std::size_t end = start;
        do {
            end = ReadUntil(marker + " ", end + 1);
        } while (end != std::string::npos && m_screen[end - 1] == '"');
        if (end == std::string::npos)
            return "(no answer)";
        const std::size_t close = ReadUntil(" >>", end);
        *listed = m_screen.substr(start, end - start);
        return m_screen.substr(end + marker.size() + 1, close - end - marker.size() - 1);
    }

private:
    void Type(const std::string& text) { ::write(m_terminal.get(), text.data(), text.size()); }

    // Reads until text appears at or after from; its position, or npos after 10 seconds.
    std::size_t ReadUntil(const std::string& text, std::size_t from = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::size_t at = m_screen.find(text, from);
            if (at != std::string::npos)
                return at;
            if (std::chrono::steady_clock::now() > deadline)
                return std::string::npos;
            pollfd p{m_terminal.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[1024];
            const ssize_t n = ::read(m_terminal.get(), buffer, sizeof buffer);
            if (n <= 0)
                return std::string::npos;
            m_screen.append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    FdHandle m_terminal;
    std::string m_screen;
    int m_count = 0;
};

struct CompletionCase {
    const char* typed;
    const char* completed;              // the line as the shell reads it after the Tab
    std::vector<std::string> listed;    // candidates bash must show
    const char* neverListed;            // a candidate it must not show, or null
};

TEST(Completion, CompletesFoldersTypesAndJournals)
{
    TestDir work;
    work.createAll({"music2k/Brother Shadows 10/cd 1/", "music2k/Bro file.mp3", "It's here/",
                    "plain/"});
    // The journals in the tests' state folder, where the completion looks for them.
    test::FreshHome();
    const std::string jobs = test::StateHome() + "/pelrin/jobs/";
    std::filesystem::create_directories(jobs);
    for (const char* name : {"20261212T140355.123456-42.journal",
                             "20261212T150000.000001-43.journal", "notes.txt"})
        std::ofstream(jobs + name).flush();
    Shell bash(Shell::kBash, work.path());
    const std::vector<CompletionCase> cases = {
        {"pelrin-cli music2k/Bro", "pelrin-cli music2k/Brother Shadows 10/", {}, nullptr},
        {"pelrin-cli -n music2k/Brother\\ Sh", "pelrin-cli -n music2k/Brother Shadows 10/", {},
         nullptr},
        {"pelrin-cli \"music2k/Brother Shadows 10/c", "pelrin-cli music2k/Brother Shadows 10/cd 1/",
         {}, nullptr},
        {"pelrin-cli It", "pelrin-cli It's here/", {}, nullptr},
        {"pelrin-cli -t mp3,", "pelrin-cli -t mp3,", {"mp3,m4a", "mp3,m4p", "mp3,flac", "mp3,opus"},
         "mp3,mp3"},
        {"pelrin-cli -t MP3,m4p,m4", "pelrin-cli -t MP3,m4p,m4a", {}, nullptr},
        {"pelrin-cli --types=", "pelrin-cli --types=", {"mp3", "m4a", "m4p", "dsf", "all", "music"}, "plain"},
        {"pelrin-cli --types=fl", "pelrin-cli --types=flac", {}, nullptr},
        {"pelrin-cli -t mp3,mu", "pelrin-cli -t mp3,mu", {}, "music"},
        {"pelrin-cli --undo=20261212T15", "pelrin-cli --undo=20261212T150000.000001-43.journal", {},
         nullptr},
        {"pelrin-cli --undo ", "pelrin-cli --undo 20261212T1",
         {"20261212T140355.123456-42.journal", "20261212T150000.000001-43.journal"}, "notes.txt"},
        {"pelrin-cli --undo 20261212T15", "pelrin-cli --undo 20261212T150000.000001-43.journal",
         {}, nullptr},
        {"pelrin-cli --dry", "pelrin-cli --dry-run", {}, nullptr},
    };
    for (const CompletionCase& c : cases) {
        std::string listed;
        // A unique completion ends with the space (or the '/' of a folder) that bash adds.
        std::string completed = bash.Complete(c.typed, &listed);
        while (!completed.empty() && completed.back() == ' ')
            completed.pop_back();
        EXPECT_EQ(completed, c.completed) << c.typed;
        for (const std::string& candidate : c.listed)
            EXPECT_NE(listed.find(candidate), std::string::npos) << c.typed << "\n" << listed;
        if (c.neverListed) {
            EXPECT_EQ(listed.find(c.neverListed), std::string::npos) << c.typed << "\n" << listed;
        }
    }
}

// zsh, interactive, with compinit and the file of the package's zsh vendor completions.
TEST(Completion, ZshCompletesFoldersTypesAndJournals)
{
    if (!Installed("zsh"))
        GTEST_SKIP() << "zsh is not installed";
    TestDir work;
    work.createAll({"music2k/Brother Shadows 10/cd 1/", "music2k/Bro file.mp3", "plain/"});
    test::FreshHome();
    const std::string jobs = test::StateHome() + "/pelrin/jobs/";
    std::filesystem::create_directories(jobs);
    for (const char* name : {"20261212T140355.123456-42.journal", "20261212T150000.000001-43.journal",
                             "notes.txt"})
        std::ofstream(jobs + name).flush();
    Shell zsh(Shell::kZsh, work.path());
    const std::vector<CompletionCase> cases = {
        {"pelrin-cli music2k/Bro", "pelrin-cli music2k/Brother Shadows 10", {}, nullptr},
        {"pelrin-cli -n pl", "pelrin-cli -n plain", {}, nullptr},
        {"pelrin-cli --dry", "pelrin-cli --dry-run", {}, nullptr},
        {"pelrin-cli --keep", "pelrin-cli --keep-title-numbers", {}, nullptr},
        {"pelrin-cli -t mp3,fl", "pelrin-cli -t mp3,flac", {}, nullptr},
        {"pelrin-cli -t mp3,", "pelrin-cli -t mp3,", {"m4a", "flac", "opus", "dsf"}, "notes"},
        {"pelrin-cli --undo 20261212T15", "pelrin-cli --undo 20261212T150000.000001-43.journal", {}, nullptr},
        {"pelrin-cli --undo=20261212T14", "pelrin-cli --undo=20261212T140355.123456-42.journal", {}, nullptr},
    };
    for (const CompletionCase& c : cases) {
        std::string listed;
        std::string completed = zsh.Complete(c.typed, &listed);
        while (!completed.empty() && completed.back() == ' ')
            completed.pop_back();
        EXPECT_EQ(completed, c.completed) << c.typed << "\n" << listed;
        for (const std::string& candidate : c.listed)
            EXPECT_NE(listed.find(candidate), std::string::npos) << c.typed << "\n" << listed;
        if (c.neverListed) {
            EXPECT_EQ(listed.find(c.neverListed), std::string::npos) << c.typed << "\n" << listed;
        }
    }
}

// What fish offers for a command line, one candidate a line (without its description): fish
// itself, with the file of the package's fish vendor completions loaded.
std::vector<std::string> FishOffers(const std::string& dir, const std::string& line)
{
    const std::string script = "source " PELRIN_COMPLETION_DIR "/pelrin-cli.fish; complete -C'" + line + "'";
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::execlp("fish", "fish", "--no-config", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::string> offers;
    std::istringstream lines(text);
    for (std::string candidate; std::getline(lines, candidate);)
        offers.push_back(candidate.substr(0, candidate.find('\t')));
    return offers;
}

TEST(Completion, FishCompletesFoldersTypesAndJournals)
{
    if (!Installed("fish"))
        GTEST_SKIP() << "fish is not installed";
    TestDir work;
    work.createAll({"music2k/Brother Shadows 10/cd 1/", "music2k/Bro file.mp3", "plain/"});
    test::FreshHome();
    const std::string jobs = test::StateHome() + "/pelrin/jobs/";
    std::filesystem::create_directories(jobs);
    for (const char* name : {"20261212T140355.123456-42.journal", "20261212T150000.000001-43.journal",
                             "notes.txt"})
        std::ofstream(jobs + name).flush();
    using Offers = std::vector<std::string>;
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli music2k/Bro"), Offers{"music2k/Brother Shadows 10/"});
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli --dry"), Offers{"--dry-run"});
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli --types=fl"), Offers{"--types=flac"});
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli -t MP3,m4p,m4"), Offers{"MP3,m4p,m4a"});
    const Offers afterMp3 = FishOffers(work.path(), "pelrin-cli -t mp3,");
    EXPECT_EQ(afterMp3.size(), 14u);
    EXPECT_NE(std::find(afterMp3.begin(), afterMp3.end(), "mp3,flac"), afterMp3.end());
    EXPECT_EQ(std::find(afterMp3.begin(), afterMp3.end(), "mp3,mp3"), afterMp3.end());
    EXPECT_EQ(std::find(afterMp3.begin(), afterMp3.end(), "mp3,music"), afterMp3.end());
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli --undo "),
              (Offers{"20261212T140355.123456-42.journal", "20261212T150000.000001-43.journal"}));
    EXPECT_EQ(FishOffers(work.path(), "pelrin-cli --undo=20261212T15"),
              Offers{"--undo=20261212T150000.000001-43.journal"});
}

} // namespace
} // namespace pelrin
