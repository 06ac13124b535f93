#pragma once

// Jobs killed with SIGKILL at a placed moment, shared by the journal's and the folder workers'
// tests. The child process stops itself just before its n-th rename (its record stored, the
// rename not made; the renames before it made and their lines written), tells the parent through
// a pipe and holds every rename from then on; the parent then kills it. So a kill always lands
// among the renames, whatever the machine's load: no test depends on a sleep or on luck.

#include "engine/testdir.h"
#include "platform/os/renamenoreplace.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace pelrin::testing {

// In a child: just before its n-th rename (counted over all its threads; a job journal's rename
// into place, when the job makes one, is the first) the job writes one byte to fd; that rename and
// every later one then wait for the kill.
inline void StopBeforeRename(int n, int fd)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    RenameTestHooks hooks;
    hooks.beforeMove = [calls, n, fd] {
        const int call = ++*calls;
        if (call < n)
            return;
        if (call == n) {
            const char byte = 'k';
            if (::write(fd, &byte, 1) != 1)
                ::_exit(120);
        }
        for (;;)
            ::pause();
    };
    SetRenameTestHooks(hooks);
}

// Runs job in a child that stops before its n-th rename, and kills it there. True when the child
// stopped there and was killed; false (with a failure) when it ended before.
inline bool RunAndKillBeforeRename(int n, const std::function<void()>& job)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        StopBeforeRename(n, fds[1]);
        job();
        ::_exit(0);
    }
    ::close(fds[1]);
    char byte = 0;
    const bool stopped = ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(stopped) << "the job ended before its rename " << n;
    return stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KilledJobs {
    // Fills a fresh tree.
    std::function<void(const TestDir& tree)> fill;
    // The job on top with its journals in journalDir; true when it ended well.
    std::function<bool(const std::string& top, const std::string& journalDir)> job;
    // After the kill: checks tree and the journals in state; true when some but not all of the
    // renames were made, as a kill among them leaves it.
    std::function<bool(const TestDir& tree, const TestDir& state)> check;
    int rounds = 3;

    // Kills the job before a different rename in each round (the first, the last and ones
    // between, chosen with a seed that a failure prints); returns the rounds whose check saw the
    // kill among the renames, which is all of them.
    int Run() const
    {
        // A whole job first, to count its renames.
        int renames = 0;
        {
            TestDir tree, state;
            fill(tree);
            RenameTestHooks counting;
            counting.beforeMove = [&renames] { ++renames; };
            SetRenameTestHooks(counting);
            EXPECT_TRUE(job(tree.path(), state.path()));
            SetRenameTestHooks({});
        }
        if (renames < 3) {
            ADD_FAILURE() << "the job makes " << renames << " renames: nothing to kill it among";
            return 0;
        }
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        int landed = 0;
        for (int round = 0; round < rounds; ++round) {
            // Before the second rename of a file (one made, after the journal's own), before the
            // last one, and between.
            const int n = round == 0   ? 3
                          : round == 1 ? renames
                                       : std::uniform_int_distribution<int>(3, renames)(random);
            SCOPED_TRACE("killed before rename " + std::to_string(n) + " of " +
                         std::to_string(renames));
            TestDir tree, state;
            fill(tree);
            if (!RunAndKillBeforeRename(n, [&] { job(tree.path(), state.path()); }))
                continue;
            const bool among = check(tree, state);
            EXPECT_TRUE(among) << "the kill did not leave the renames midway";
            landed += among ? 1 : 0;
            if (::testing::Test::HasFatalFailure())
                return landed;
        }
        return landed;
    }
};

} // namespace pelrin::testing
