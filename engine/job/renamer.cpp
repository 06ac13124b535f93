// The renamer's own parts: its making, the system's renames, a single file handed over by name,
// the counts on the status lines and the failures that stop a job. The walk is engine/walk/treewalk.cpp, the
// rule engine/job/renamingrule.cpp.

#include "engine/job/renamer.h"

#include "engine/rule/folderwitness.h"
#include "engine/walk/folderworkers.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/dirlisting.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"
#include "util/pathutil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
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

Renamer::Renamer(JobState& state, ConflictQuestion& question, RenamerHooks hooks)
    : m_state(state),
      m_question(question),
      m_directories(hooks.directories ? *hooks.directories : SystemDirectories()),
      m_ownTarget(hooks.target ? nullptr : NewSystemRenames()),
      m_target(hooks.target ? *hooks.target : *m_ownTarget),
      m_recorder(hooks.recorder),
      m_listener(hooks.listener),
      m_passOver(hooks.passOver),
      m_titles(hooks.titles),
      m_stop(hooks.stop ? *hooks.stop : m_ownStop),
      m_workers(hooks.workers),
      m_workerPerProcessor(hooks.workerPerProcessor),
      m_progress(hooks.progress)
{
}

bool Renamer::HaveFile(const std::string& dir)
{
    if (!CheckMatch(dir))
        return true;
    std::string drv, dirc, nme, ext;
    SplitPath(dir, &drv, &dirc, &nme, &ext);
    m_dirPath = dirc.size() > 1 ? dirc.substr(0, dirc.size() - 1) : dirc;
    const std::string name = nme + ext;
    if (m_dirPath.empty())
        m_dirPath = ".";
    FdHandle fd(::open(m_dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        WriteNotSearched(std::strerror(errno));
        return true;
    }
    // No listing here: the journal takes the file's identity from fstatat when it records it.
    m_listingIdentity = false;
    m_fileSeen = true;
    struct stat st {};
    m_device = ::fstat(fd.get(), &st) == 0 ? st.st_dev : 0;
    m_target.EnterDirectory(fd.get(), m_device);
    FolderWitness witness;
    FolderWitness* const outer = EnterFolder(fd.get(), &witness);
    const bool done = HaveFileAt(fd.get(), name.c_str(), 0);
    m_folder = outer;
    m_target.LeaveDirectory();
    if (m_state.fo && !m_state.fo->Flush() && m_failure.empty())
        Fail(m_state.fo->Error());
    return done && !Stopped();
}

void Renamer::ShowCounts(bool force)
{
    // A folder worker's counts are shown by the job's own thread.
    if (m_published) {
        m_published->examined.store(m_state.nexamined, std::memory_order_relaxed);
        m_published->renamed.store(m_state.nrenamed, std::memory_order_relaxed);
        return;
    }
    // A tree without files leaves the status lines as they were.
    if (m_fileSeen)
        m_counts.Show(force);
}

// The job can't go on (its results or its journal can't be written): every worker stops before
// its next file. The first failure's text is kept for the end of the job.
void Renamer::Fail(const std::string& reason)
{
    if (m_failure.empty())
        m_failure = reason.empty() ? std::string("unknown error") : reason;
    m_stop.Request(StopCause::kFailure);
}

} // namespace pelrin
