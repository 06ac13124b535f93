// The job's walk: one walker on the job's thread, or folder workers each with a walker, a job
// state (the file in question), faces and a rename target of its own.

#include "engine/job/renamer.h"

#include "engine/job/lockedrecorder.h"
#include "engine/job/workerfaces.h"
#include "engine/results/resultsoutput.h"
#include "engine/walk/facecalls.h"
#include "engine/walk/parallelwalk.h"
#include "engine/walk/walkprogress.h"
#include "engine/walk/workercount.h"
#include "platform/os/dirlisting.h"
#include "util/briefmutex.h"

#include <fcntl.h>
#include <sys/vfs.h>

#include <mutex>

namespace pelrin {

Renamer::Renamer(JobState& state, ConflictQuestion& question, RenamerHooks hooks)
    : m_state(state),
      m_question(question),
      m_types(state.typecode, state.rule.otherMusic),
      m_rule(state.rule),
      m_directories(hooks.directories ? *hooks.directories : SystemDirectories()),
      m_ownTarget(hooks.target ? nullptr : NewSystemRenames()),
      m_target(hooks.target ? *hooks.target : *m_ownTarget),
      m_stop(hooks.stop ? *hooks.stop : m_ownStop),
      m_hooks(hooks),
      m_own(state, WalkerParts{.types = m_types,
                               .rule = m_rule,
                               .question = question,
                               .target = m_target,
                               .recorder = hooks.recorder,
                               .listener = hooks.listener,
                               .passOver = hooks.passOver,
                               .titles = hooks.titles,
                               .stop = m_stop})
{
}

Renamer::~Renamer() = default;

bool Renamer::HaveFile(const std::string& dir)
{
    if (!CheckMatch(dir))
        return true;
    const bool done = m_own.HaveFile(dir);
    FlushResults();
    return done && !Stopped();
}

bool Renamer::ScanDirectoryTree(const std::string& szPath)
{
    // An empty top directory is what is left of "/" once its trailing slashes are stripped.
    const std::string top = szPath.empty() ? "/" : szPath;
    const int workers = WorkersFor(top);
    m_own.CountProgressIn(m_hooks.progress);
    if (m_hooks.progress)
        m_hooks.progress->foldersSeen.fetch_add(1, std::memory_order_relaxed);
    const bool offThread =
        workers > 1 || (m_hooks.listener && m_hooks.listener->WalksOffThisThread());
    const bool walked = offThread ? ScanInWorkers(top, workers) : WalkHere(top);
    m_own.ShowCounts(true);
    FlushResults();
    return walked && !Stopped();
}

// The walk on the job's own thread, with the job's own walker.
bool Renamer::WalkHere(const std::string& top)
{
    TreeWalk walk(m_directories, m_own, m_stop, nullptr, m_hooks.progress);
    const bool walked = walk.Walk(AT_FDCWD, top.c_str(), top, true);
    m_walked = walk.Tally();
    return walked;
}

void Renamer::FlushResults()
{
    if (m_state.fo && !m_state.fo->Flush() && Failure().empty())
        m_own.Fail(m_state.fo->Error());
}

int Renamer::WorkersFor(const std::string& top) const
{
    if (m_hooks.workers > 0)
        return m_hooks.workers;
    const int chosen = m_hooks.workerPerProcessor ? ChosenFolderWorkers() : 0;
    if (chosen > 0)
        return chosen;
    struct statfs fs {};
    if (::statfs(top.c_str(), &fs) != 0)
        return 1;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return m_hooks.workerPerProcessor && m_target.RenamesOnDisk() ? JobFolderWorkersOn(type)
                                                                  : FolderWorkersOn(type);
}

// One folder worker: its own job state (the file in question), faces, target and walker, over the
// job's rule, sharing its directories, recorder, listener, results and stop through the hand-over.
// A worker alone (a walk on one worker off the job's thread) renames through the job's own target.
class Renamer::Worker final : public WalkWorker {
public:
    Worker(const Renamer& job, ConflictQuestion& question, FaceCalls& calls,
           std::unique_ptr<RenameTarget> own, RenameRecorder* recorder,
           std::function<void()> showNow)
        : m_faces(calls, question, job.m_hooks.listener, job.m_state.fo, std::move(showNow)),
          m_ownTarget(std::move(own)),
          m_walker(StateFor(job), WalkerParts{.types = job.m_types,
                                              .rule = job.m_rule,
                                              .question = m_faces,
                                              .target = m_ownTarget ? *m_ownTarget : job.m_target,
                                              .recorder = recorder,
                                              .listener = job.m_hooks.listener ? &m_faces : nullptr,
                                              .passOver = job.m_hooks.passOver,
                                              .titles = job.m_hooks.titles,
                                              .stop = job.m_stop})
    {
        m_walker.PublishCountsTo(&m_counts);
        m_walker.CountProgressIn(job.m_hooks.progress);
    }

    FolderVisitor& Visitor() override { return m_walker; }
    void FolderDone() override
    {
        m_walker.ShowCounts(false);
        m_faces.HandOverKept();
    }
    // What the worker's own output still holds (standard output's buffer) is written before the
    // job ends.
    void Finish() override
    {
        if (!m_faces.Flush() && m_walker.Tally().failure.empty())
            m_walker.Fail(m_faces.Error());
    }

    const WorkerCounts& Counts() const { return m_counts; }
    const JobState& State() const { return m_state; }
    const RenameTally& Tally() const { return m_walker.Tally(); }

private:
    JobState& StateFor(const Renamer& job)
    {
        m_state.TopDir = job.m_state.TopDir;
        m_state.typecode = job.m_state.typecode;
        m_state.rule = job.m_state.rule;
        m_state.fo = job.m_state.fo ? &m_faces : nullptr;
        return m_state;
    }

    WorkerCounts m_counts;
    JobState m_state;
    WorkerFaces m_faces;
    std::unique_ptr<RenameTarget> m_ownTarget;   // null: the job's own
    FileRenamer m_walker;
};

// count workers, each renaming through a target of its own. Where the target serves one walker
// only, or one is asked for, one worker alone renames through the job's own target, when the
// listener wants the walk off its thread; none otherwise (the job's thread walks).
std::vector<std::unique_ptr<Renamer::Worker>> Renamer::MakeWorkers(
    int count, FaceCalls& calls, RenameRecorder* recorder, const std::function<void()>& showNow)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < count && count > 1; ++i) {
        std::unique_ptr<RenameTarget> target = m_target.ForWorker();
        if (!target) {
            workers.clear();
            break;
        }
        workers.push_back(std::make_unique<Worker>(*this, m_question, calls, std::move(target),
                                                   recorder, showNow));
    }
    if (workers.empty() && m_hooks.listener && m_hooks.listener->WalksOffThisThread())
        workers.push_back(
            std::make_unique<Worker>(*this, m_question, calls, nullptr, recorder, showNow));
    return workers;
}

bool Renamer::ScanInWorkers(const std::string& top, int count)
{
    FaceCalls calls(m_hooks.listener);
    std::unique_ptr<LockedRecorder> recorder;
    if (m_hooks.recorder)
        recorder = std::make_unique<LockedRecorder>(*m_hooks.recorder);
    const int examinedBefore = m_state.nexamined;
    const int renamedBefore = m_state.nrenamed;

    std::vector<std::unique_ptr<Worker>> workers;
    // The job's counts: its own from before plus what each worker published.
    auto sumCounts = [&] {
        int examined = examinedBefore;
        int renamed = renamedBefore;
        for (const auto& worker : workers) {
            examined += worker->Counts().examined.load(std::memory_order_relaxed);
            renamed += worker->Counts().renamed.load(std::memory_order_relaxed);
        }
        m_state.nexamined = examined;
        m_state.nrenamed = renamed;
        if (examined > examinedBefore)
            m_own.NoteFileSeen();
    };
    auto showNow = [&] {
        const std::lock_guard<BriefMutex> faces(calls.FacesLock());
        sumCounts();
        m_own.ShowCounts(true);
    };
    workers = MakeWorkers(count, calls, recorder.get(), showNow);
    if (workers.empty())
        return WalkHere(top);
    std::vector<WalkWorker*> walkers;
    for (const auto& worker : workers)
        walkers.push_back(worker.get());

    // The job's thread shows the counts, lets the listener look at the stop and serves the calls.
    m_walked = WalkInParallel(top, m_directories, m_stop, calls, walkers, [&] {
        if (m_hooks.listener)
            m_hooks.listener->Heartbeat();
        const std::lock_guard<BriefMutex> faces(calls.FacesLock());
        sumCounts();
        m_own.ShowCounts(false);
    }, m_hooks.progress);

    m_state.nexamined = examinedBefore;
    m_state.nrenamed = renamedBefore;
    for (const auto& worker : workers) {
        m_own.AddTally(worker->Tally());
        m_state.nexamined += worker->State().nexamined;
        m_state.nrenamed += worker->State().nrenamed;
    }
    return !Stopped();
}

} // namespace pelrin
