// The system's renames: each target learns, per file system, which way of renaming without
// replacing the file system refuses, and tries it no more; its workers share what it learned.

#include "engine/job/renametarget.h"

#include "platform/os/renamenoreplace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace pelrin {

namespace {

// What each file system of a job refuses, shared by the job's workers. Entries are never removed,
// so a pointer to one stays valid for the job.
class RefusalMemory {
public:
    RenameRefusals* For(dev_t device)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [known, refusals] : m_devices) {
            if (known == device)
                return &refusals;
        }
        auto& added = m_devices.emplace_back(std::piecewise_construct, std::forward_as_tuple(device),
                                             std::forward_as_tuple());
        return &added.second;
    }

private:
    std::mutex m_mutex;
    std::deque<std::pair<dev_t, RenameRefusals>> m_devices;
};

class SystemTarget final : public RenameTarget {
public:
    explicit SystemTarget(std::shared_ptr<RefusalMemory> memory) : m_memory(std::move(memory)) {}

    void EnterDirectory(int dirfd, dev_t device) override
    {
        (void)dirfd;
        m_levels.push_back(m_memory->For(device));
    }

    void LeaveDirectory() override
    {
        if (!m_levels.empty())
            m_levels.pop_back();
    }

    int Rename(int dirfd, const char* from, const char* to) override
    {
        RenameRefusals* learned = m_levels.empty() ? m_memory->For(0) : m_levels.back();
        return RenameNoReplaceAt(dirfd, from, to, nullptr, learned);
    }

    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        struct stat st;
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return NameHolder::kNothing;
        return S_ISDIR(st.st_mode) ? NameHolder::kDirectory : NameHolder::kOther;
    }

    std::unique_ptr<RenameTarget> ForWorker() override
    {
        return std::make_unique<SystemTarget>(m_memory);
    }

private:
    std::shared_ptr<RefusalMemory> m_memory;
    std::vector<RenameRefusals*> m_levels;   // the file system of each level entered
};

} // namespace

FileIdentity IdentityOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

std::unique_ptr<RenameTarget> NewSystemRenames()
{
    return std::make_unique<SystemTarget>(std::make_shared<RefusalMemory>());
}

} // namespace pelrin
