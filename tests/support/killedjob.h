#pragma once

// Jobs killed with SIGKILL at a random moment, shared by the journal's tests: each round makes a
// fresh tree, runs the job in a child process, kills it after a random delay within the time a
// whole job takes, and hands the tree over to the test's check, which says whether the kill
// landed inside the renames. Rounds go on until enough kills landed inside, up to a limit; a test
// fails (never passes) when none did.

#include "engine/testdir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace pelrin::testing {

struct KilledJobs {
    // Fills a fresh tree.
    std::function<void(const TestDir& tree)> fill;
    // The job on top with its journals in journalDir; true when it ended well.
    std::function<bool(const std::string& top, const std::string& journalDir)> job;
    // After the kill: checks tree and the journals in state; true when the kill landed inside
    // the renames (some but not all made).
    std::function<bool(const TestDir& tree, const TestDir& state)> check;
    int landedWanted = 2;   // kills inside the renames to see
    int roundsAtMost = 40;

    // Returns how many kills landed inside the renames.
    int Run() const
    {
        std::chrono::microseconds whole{};
        {
            TestDir tree, state;
            fill(tree);
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_TRUE(job(tree.path(), state.path()));
            whole = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - begin);
        }
        // The seed is printed with any failure, so that the run can be repeated.
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        int landed = 0;
        for (int round = 0; round < roundsAtMost && landed < landedWanted; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            TestDir tree, state;
            fill(tree);
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(
                1, std::max<long long>(2, whole.count()))(random));
            const pid_t child = ::fork();
            if (child < 0) {
                ADD_FAILURE() << "fork failed";
                return landed;
            }
            if (child == 0) {
                job(tree.path(), state.path());
                ::_exit(0);
            }
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
            int status = 0;
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            if (check(tree, state))
                ++landed;
            if (::testing::Test::HasFatalFailure())
                return landed;
        }
        return landed;
    }
};

} // namespace pelrin::testing
