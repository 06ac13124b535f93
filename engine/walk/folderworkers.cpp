#include "engine/walk/folderworkers.h"

#include "engine/journal/journalformat.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/fstraits.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/vfs.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelrin {

// ---- FolderQueue ----

bool FolderQueue::Push(std::shared_ptr<DirectoryListing> parent, const char* name,
                       const std::string& dir)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_folders.size() >= kMostWaiting)
            return false;
        std::string path = dir;
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(name);
        m_folders.push_back({std::move(parent), name, std::move(path)});
    }
    m_changed.notify_one();
    return true;
}

void FolderQueue::PushTop(const std::string& top)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back({nullptr, top, top});
}

std::optional<QueuedFolder> FolderQueue::Pop(const JobStop& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return stop.Requested() || !m_folders.empty() || m_busy == 0; });
    if (stop.Requested() || m_folders.empty())
        return std::nullopt;
    QueuedFolder folder = std::move(m_folders.back());
    m_folders.pop_back();
    ++m_busy;
    return folder;
}

void FolderQueue::Done()
{
    bool finished = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
        finished = m_busy == 0 && m_folders.empty();
    }
    if (finished)
        m_changed.notify_all();
}

void FolderQueue::WakeAll()
{
    // Taken and dropped so that a worker between its look at the stop and its wait is not missed.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}

bool FolderQueue::AnyWaiting()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_folders.empty();
}

// ---- FaceCalls ----

void FaceCalls::Run(const std::function<void()>& call)
{
    Call handed{&call};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_calls.push_back(&handed);
    m_handed.notify_one();
    lock.unlock();
    WakeServer();
    lock.lock();
    m_made.wait(lock, [&] { return handed.done; });
}

void FaceCalls::WakeServer()
{
    if (m_waiter)
        m_waiter->Wake();
}

void FaceCalls::AwaitCall(std::unique_lock<std::mutex>& lock)
{
    if (m_waiter) {
        // A wake made between the look at the calls and this wait is kept by the waiter, so no
        // call is missed.
        lock.unlock();
        const bool waited = m_waiter->AwaitEvents(kTick);
        lock.lock();
        if (waited)
            return;
    }
    m_handed.wait_for(lock, kTick);
}

void FaceCalls::Serve(int workers, const std::function<void()>& tick)
{
    // No lock is held while a call or the tick is made: a call may be a question that waits for
    // a person, and the tick may let a window handle its events.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_calls.empty()) {
            Call* next = m_calls.front();
            m_calls.pop_front();
            lock.unlock();
            (*next->call)();
            tick();
            lock.lock();
            next->done = true;
            m_made.notify_all();
            continue;
        }
        if (m_ended == workers)
            return;
        AwaitCall(lock);
        lock.unlock();
        tick();
        lock.lock();
    }
}

void FaceCalls::BeginQuestion()
{
    const std::lock_guard<BriefMutex> faces(m_faces);
    m_asking = true;
}

void FaceCalls::EndQuestion()
{
    {
        const std::lock_guard<BriefMutex> faces(m_faces);
        m_asking = false;
    }
    m_answered.notify_all();
}

void FaceCalls::WaitForAnswer(std::unique_lock<BriefMutex>& faces)
{
    m_answered.wait(faces, [&] { return !m_asking; });
}

void FaceCalls::WorkerEnded()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_ended;
        m_handed.notify_one();
    }
    WakeServer();
}

namespace {

// The listener's rows kept at most before they are handed over, so that a huge folder's rows don't
// pile up in memory.
constexpr std::size_t kMostKeptRows = 256;

// What a worker keeps for the listener until it hands it over: its rows and the folders that could
// not be searched, in the order they came.
struct FaceEvent {
    enum Kind { kExamined, kNotSearched } kind;
    Outcome outcome = Outcome::kKept;
    std::string dir;
    std::string name;
    std::string newName;
    std::string reason;
};

// A results line that a worker keeps while a question is open.
struct HeldLine {
    LineKind kind;
    std::string name;
    std::string newName;
    std::string reason;
};

// The most a worker keeps of its lines while a question is open; then it waits for the answer.
constexpr std::size_t kMostHeldBytes = 1024 * 1024;

// A worker's faces: it stands for the job's question, listener and results output in the worker.
// The question and the listener's rows are handed to the job's thread (the window's listener and
// question live there). The results lines go from the worker itself: to an output of its own
// (ResultsOutput::ForWorker) that writes beside the others' without waiting for them, or where the
// job's output has none, to the job's output under the faces lock, which the job's thread holds
// for its own calls.
class WorkerFaces final : public ConflictQuestion, public OutcomeListener, public ResultsOutput {
public:
    WorkerFaces(FaceCalls& calls, ConflictQuestion& question, OutcomeListener* listener,
                ResultsOutput* output, std::function<void()> showNow)
        : m_calls(calls),
          m_question(question),
          m_waits(question.WaitsForUser()),
          m_listener(listener && listener->WantsRows() ? listener : nullptr),
          m_output(output),
          m_own(output ? output->ForWorker() : nullptr),
          m_showNow(std::move(showNow))
    {
    }

    // ConflictQuestion
    void Ask(JobState& state) override
    {
        m_calls.Run([&] {
            Replay();
            if (m_waits)
                m_showNow();
            m_calls.BeginQuestion();
            m_question.Ask(state);
            m_calls.EndQuestion();
        });
    }
    bool WaitsForUser() const override { return m_waits; }

    // OutcomeListener
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override
    {
        if (!m_listener)
            return;
        m_events.push_back({FaceEvent::kExamined, outcome, std::string(dir), std::string(name),
                            std::string(newName), std::string(reason)});
        if (m_events.size() >= kMostKeptRows)
            HandOverKept();
    }
    void NotSearched(std::string_view dir, std::string_view reason) override
    {
        if (!m_listener)
            return;
        m_events.push_back({FaceEvent::kNotSearched, Outcome::kKept, std::string(dir), {}, {},
                            std::string(reason)});
    }

    // ResultsOutput
    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override
    {
        if (m_own) {
            m_own->AddLine(kind, name, newName, reason);
            return;
        }
        if (!m_output)
            return;
        std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
        if (!m_calls.Asking() && m_held.empty()) {
            m_output->AddLine(kind, name, newName, reason);
            return;
        }
        // A question is open (or lines held during one are not yet written): the line waits in
        // the worker, behind the ones before it.
        m_heldBytes += name.size() + newName.size() + reason.size();
        m_held.push_back({kind, std::string(name), std::string(newName), std::string(reason)});
        if (m_heldBytes >= kMostHeldBytes)
            m_calls.WaitForAnswer(lock);
        if (!m_calls.Asking())
            WriteHeld();
    }
    bool Reserve(std::size_t bytes) override
    {
        return Direct([&](ResultsOutput& out) { return out.Reserve(bytes); });
    }
    bool Commit() override
    {
        return Direct([](ResultsOutput& out) { return out.Commit(); });
    }
    bool Flush() override
    {
        return Direct([](ResultsOutput& out) { return out.Flush(); }, true);
    }

    // Hands over what is kept (at the end of a folder).
    void HandOverKept()
    {
        if (!m_events.empty())
            m_calls.Run([&] { Replay(); });
    }

private:
    // Makes call on the worker's own output, or on the job's under the faces lock. While a
    // question is open the job's output is left alone, and the worker's lines wait for the answer
    // (the worker's last flush waits for it too).
    template <typename Call>
    bool Direct(const Call& call, bool last = false)
    {
        if (!m_output)
            return true;
        bool ok = true;
        if (m_own) {
            ok = call(*m_own);
        } else {
            std::unique_lock<BriefMutex> lock(m_calls.FacesLock());
            if (last && m_calls.Asking())
                m_calls.WaitForAnswer(lock);
            if (!m_calls.Asking()) {
                WriteHeld();
                ok = call(*m_output);
            }
        }
        if (!ok && m_error.empty())
            m_error = m_own ? m_own->Error() : m_output->Error();
        return ok;
    }

    // Hands the lines held during a question to the job's output; under the faces lock.
    void WriteHeld()
    {
        for (const HeldLine& line : m_held)
            m_output->AddLine(line.kind, line.name, line.newName, line.reason);
        m_held.clear();
        m_heldBytes = 0;
    }

    // On the job's thread.
    void Replay()
    {
        for (const FaceEvent& e : m_events) {
            if (e.kind == FaceEvent::kExamined && m_listener)
                m_listener->Examined(e.dir, e.name, e.newName, e.outcome, e.reason);
            else if (e.kind == FaceEvent::kNotSearched && m_listener)
                m_listener->NotSearched(e.dir, e.reason);
        }
        m_events.clear();
    }

    FaceCalls& m_calls;
    ConflictQuestion& m_question;
    const bool m_waits;
    OutcomeListener* m_listener;
    ResultsOutput* m_output;
    std::unique_ptr<ResultsOutput> m_own;   // the worker's own output, when the job's gives one
    std::function<void()> m_showNow;
    std::vector<FaceEvent> m_events;
    std::vector<HeldLine> m_held;   // lines that came while a question was open
    std::size_t m_heldBytes = 0;
};

// The job's recorder, one worker at a time. A "refused" mark belongs right after the record it
// takes back; when another worker has recorded in between, the mark names the record's place, so
// that it is never lost. A reader looks for that place among the last kRecentMoves records
// only, so a worker whose record is about to fall out of them (its rename still in flight) holds
// up the others' next records until its rename was made or refused: the time of one rename.
class LockedRecorder final : public RenameRecorder {
public:
    explicit LockedRecorder(RenameRecorder& recorder) : m_recorder(recorder) {}

    bool Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                ino_t inode) override
    {
        std::unique_lock<BriefMutex> lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        m_settled.wait(lock, [&] { return !PushesOut(self); });
        m_last = self;
        if (!m_recorder.Record(oldPath, newPath, device, inode))
            return false;
        m_inFlight[self] = {m_recorder.LastRecordPlace(), m_records++};
        return true;
    }
    void Refused() override
    {
        const std::lock_guard<BriefMutex> lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        const auto own = m_inFlight.find(self);
        if (m_last == self)
            m_recorder.Refused();
        else if (own != m_inFlight.end() && own->second.place != 0)
            m_recorder.RefusedAt(own->second.place);
        m_last = {};
        Settle(own);
    }
    void Renamed() override
    {
        const std::lock_guard<BriefMutex> lock(m_mutex);
        Settle(m_inFlight.find(std::this_thread::get_id()));
    }
    // A copy made under the lock: another worker's failing record may set the text meanwhile.
    std::string Error() const override
    {
        const std::lock_guard<BriefMutex> lock(m_mutex);
        return m_recorder.Error();
    }

private:
    // A record whose rename has not been made or refused yet.
    struct InFlight {
        std::uint64_t place = 0;
        std::uint64_t number = 0;   // how many records came before it
    };
    using Flights = std::map<std::thread::id, InFlight>;

    // True when one more record would leave another worker's record in flight outside the last
    // kRecentMoves records (a few kept in hand).
    bool PushesOut(std::thread::id self) const
    {
        constexpr std::uint64_t kMostAfter = kRecentMoves - 4;
        for (const auto& [worker, flight] : m_inFlight) {
            if (worker != self && m_records - flight.number > kMostAfter)
                return true;
        }
        return false;
    }
    void Settle(Flights::iterator own)
    {
        if (own == m_inFlight.end())
            return;
        m_inFlight.erase(own);
        m_settled.notify_all();
    }

    RenameRecorder& m_recorder;
    mutable BriefMutex m_mutex;
    std::condition_variable_any m_settled;   // a record in flight was settled
    std::thread::id m_last;                  // the worker that recorded last
    std::uint64_t m_records = 0;             // the records written
    Flights m_inFlight;                      // each worker's record in flight
};

} // namespace

// The number of folder workers on a drive that waits per call.
inline constexpr int kSlowDriveWorkers = 16;
// The most folder workers on a local drive: one per processor up to this many.
inline constexpr int kLocalWorkersMost = 4;
// The most that PELRIN_FOLDER_WORKERS may ask for.
inline constexpr int kMostFolderWorkers = 64;

int FolderWorkersOn(unsigned long fsType)
{
    return TraitsOf(fsType).waitsPerCall ? kSlowDriveWorkers : 1;
}

int ChosenFolderWorkers()
{
    const char* text = std::getenv("PELRIN_FOLDER_WORKERS");
    if (!text || !*text)
        return 0;
    int count = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, count);
    if (error != std::errc() || at != end || count < 1 || count > kMostFolderWorkers)
        return 0;
    return count;
}

int JobFolderWorkersOn(unsigned long fsType)
{
    if (TraitsOf(fsType).waitsPerCall)
        return kSlowDriveWorkers;
    if (!TraitsOf(fsType).renamesFoldersInParallel)
        return 1;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&cpus), 1, kLocalWorkersMost);
}

// One worker: its own job state (the file in question), faces, target and Renamer.
struct FolderWorker {
    JobState state;
    WorkerCounts counts;
    std::unique_ptr<WorkerFaces> faces;
    std::unique_ptr<RenameTarget> target;
    std::unique_ptr<Renamer> renamer;
    std::thread thread;
};

class FolderWorkers {
public:
    static void Walk(FolderWorker& worker, FolderQueue& queue, const JobStop& stop,
                     FaceCalls& calls)
    {
        Renamer& renamer = *worker.renamer;
        while (std::optional<QueuedFolder> folder = queue.Pop(stop)) {
            const bool top = !folder->parent;
            renamer.m_dirPath = folder->path;
            const int parentFd = top ? AT_FDCWD : folder->parent->Fd();
            const bool walked = renamer.WalkLevel(parentFd, folder->name.c_str(), top);
            folder->parent.reset();
            renamer.ShowCounts(false);
            worker.faces->HandOverKept();
            queue.Done();
            if (!walked)
                break;
        }
        // What the worker's own output still holds (standard output's buffer) is written before the
        // job ends.
        if (!worker.faces->Flush() && renamer.m_failure.empty())
            renamer.Fail(worker.faces->Error());
        // A stop ends the waits of the others too.
        if (stop.Requested())
            queue.WakeAll();
        calls.WorkerEnded();
    }

    static void SumPublished(Renamer& job,
                             const std::vector<std::unique_ptr<FolderWorker>>& workers,
                             int examinedBefore, int renamedBefore);

    static void Sum(Renamer& job, const FolderWorker& worker)
    {
        const Renamer& r = *worker.renamer;
        job.m_notRenamed += r.m_notRenamed;
        job.m_notSearched += r.m_notSearched;
        job.m_questions += r.m_questions;
        job.m_skipped += r.m_skipped;
        job.m_kept += r.m_kept;
        job.m_notExamined += r.m_notExamined;
        job.m_fileSeen = job.m_fileSeen || r.m_fileSeen;
        job.AddNotes(r);
        job.m_state.nexamined += worker.state.nexamined;
        job.m_state.nrenamed += worker.state.nrenamed;
        job.m_restNotCounted = job.m_restNotCounted || r.m_restNotCounted;
        // The first failure's text; the stop itself is the job's already.
        if (job.m_failure.empty())
            job.m_failure = r.m_failure;
    }
};

int Renamer::WorkersFor(const std::string& top) const
{
    if (m_workers > 0)
        return m_workers;
    const int chosen = m_workerPerProcessor ? ChosenFolderWorkers() : 0;
    if (chosen > 0)
        return chosen;
    struct statfs fs {};
    if (::statfs(top.c_str(), &fs) != 0)
        return 1;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return m_workerPerProcessor && m_target.RenamesOnDisk() ? JobFolderWorkersOn(type)
                                                            : FolderWorkersOn(type);
}

// One folder worker over this job's rule, sharing its directories, recorder, listener, results
// and stop through the hand-over; null when the rename target serves one walker only (unless the
// worker walks alone, with the job's own target).
std::unique_ptr<FolderWorker> Renamer::NewFolderWorker(FaceCalls& calls, FolderQueue& queue,
                                                       RenameRecorder* recorder,
                                                       std::function<void()> showNow, bool alone)
{
    auto worker = std::make_unique<FolderWorker>();
    if (!alone) {
        worker->target = m_target.ForWorker();
        if (!worker->target)
            return nullptr;
    }
    worker->state.TopDir = m_state.TopDir;
    worker->state.typecode = m_state.typecode;
    worker->state.rule = m_state.rule;
    worker->faces = std::make_unique<WorkerFaces>(calls, m_question, m_listener, m_state.fo,
                                                  std::move(showNow));
    worker->state.fo = m_state.fo ? worker->faces.get() : nullptr;
    const RenamerHooks hooks{.directories = &m_directories,
                             .target = alone ? &m_target : worker->target.get(),
                             .recorder = recorder,
                             .listener = m_listener ? worker->faces.get() : nullptr,
                             .passOver = m_passOver,
                             .titles = m_titles,
                             .stop = &m_stop,
                             .workers = 1,
                             .progress = m_progress};
    worker->renamer = std::make_unique<Renamer>(worker->state, *worker->faces, hooks);
    // A worker alone hands no folder on: it walks the tree depth first, in the order of a walk
    // without workers.
    worker->renamer->m_queue = alone ? nullptr : &queue;
    worker->renamer->m_published = &worker->counts;
    return worker;
}

// The job's counts: its own from before plus what each worker published.
void FolderWorkers::SumPublished(Renamer& job, const std::vector<std::unique_ptr<FolderWorker>>& workers,
                                 int examinedBefore, int renamedBefore)
{
    int examined = examinedBefore;
    int renamed = renamedBefore;
    for (const auto& worker : workers) {
        examined += worker->counts.examined.load(std::memory_order_relaxed);
        renamed += worker->counts.renamed.load(std::memory_order_relaxed);
    }
    job.m_state.nexamined = examined;
    job.m_state.nrenamed = renamed;
    job.m_fileSeen = job.m_fileSeen || examined > examinedBefore;
}

bool Renamer::ScanInWorkers(const std::string& top, int count)
{
    FaceCalls calls(m_listener);
    FolderQueue queue;
    std::unique_ptr<LockedRecorder> recorder;
    if (m_recorder)
        recorder = std::make_unique<LockedRecorder>(*m_recorder);
    const int examinedBefore = m_state.nexamined;
    const int renamedBefore = m_state.nrenamed;

    std::vector<std::unique_ptr<FolderWorker>> workers;
    auto showNow = [&] {
        const std::lock_guard<BriefMutex> faces(calls.FacesLock());
        FolderWorkers::SumPublished(*this, workers, examinedBefore, renamedBefore);
        ShowCounts(true);
    };
    for (int i = 0; i < count; ++i) {
        auto worker = NewFolderWorker(calls, queue, recorder.get(), showNow, count == 1);
        if (!worker) {
            workers.clear();
            break;
        }
        workers.push_back(std::move(worker));
    }
    // A target that serves one walker only: the job is walked by one, on a thread of its own
    // when the listener waits in its events, else here.
    if (workers.empty()) {
        if (!m_listener || !m_listener->WalksOffThisThread())
            return WalkLevel(AT_FDCWD, top.c_str(), true);
        count = 1;
        workers.push_back(NewFolderWorker(calls, queue, recorder.get(), showNow, true));
    }

    queue.PushTop(top);
    for (auto& worker : workers)
        worker->thread = std::thread(&FolderWorkers::Walk, std::ref(*worker), std::ref(queue),
                                     std::cref(m_stop), std::ref(calls));
    // The job's thread shows the counts, lets the listener look at the stop and serves the calls.
    calls.Serve(count, [&] {
        if (m_listener)
            m_listener->Heartbeat();
        if (StopRequested())
            queue.WakeAll();
        const std::lock_guard<BriefMutex> faces(calls.FacesLock());
        FolderWorkers::SumPublished(*this, workers, examinedBefore, renamedBefore);
        if (m_fileSeen)
            m_counts.Show(false);
    });
    for (auto& worker : workers)
        worker->thread.join();
    // Folders that no worker took after a stop were never listed.
    if (Stopped() && queue.AnyWaiting())
        m_restNotCounted = true;

    m_state.nexamined = examinedBefore;
    m_state.nrenamed = renamedBefore;
    for (const auto& worker : workers)
        FolderWorkers::Sum(*this, *worker);
    return !Stopped();
}

} // namespace pelrin
