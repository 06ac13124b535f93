#pragma once

// The dry run: a RenameTarget that renames nothing. It replays the job against what each folder
// would hold: a name given away by an earlier rename of the job is free, a name taken by one is
// taken, so the plan's lines equal the real job's on a tree no one touches (apart from rechecks,
// which depend on the file system). The walk, the rule and their lines are the job's own.

#include "engine/job/jobstate.h"
#include "engine/job/renametarget.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace pelrin {

class PlannedRenames final : public RenameTarget {
public:
    void EnterDirectory(int dirfd, dev_t device) override;
    void LeaveDirectory() override;
    int Rename(int dirfd, const char* from, const char* to) override;
    NameHolder WhatHolds(int dirfd, const char* name) override;
    // Each folder's plan is its own, so a worker's plan starts empty.
    std::unique_ptr<RenameTarget> ForWorker() override { return std::make_unique<PlannedRenames>(); }
    bool RenamesOnDisk() const override { return false; }

private:
    // The names that the job's renames have given away and taken in one folder.
    struct Folder {
        std::unordered_set<std::string> freed;
        std::unordered_set<std::string> taken;
    };
    Folder* Current();

    std::vector<Folder> m_folders;   // one per level of the walk
    Folder m_loose;                  // for a rule called without a walk
};

// A question that answers "Skip Renaming" to every question, as the dry run must.
class SkipEveryQuestion final : public ConflictQuestion {
public:
    void Ask(JobState& state) override { state.ChangeName = false; }
    bool WaitsForUser() const override { return false; }
};

// The dry run's question: it answers "Skip Renaming" and writes the file's line
// "'P' would ask: no name is left" or "'P' would ask: 'NEW' is taken" to the results, in walk
// order with the other lines, so that a user can find every file the job would ask about.
class WouldAskQuestion final : public ConflictQuestion {
public:
    void Ask(JobState& state) override;
    bool WaitsForUser() const override { return false; }
};

} // namespace pelrin
