/*
 * A reader thread fills FolderLanes with journal records while run.workers threads drain them, and
 * the calling thread serves FaceCalls until all of them have ended. FolderLanes keeps one deque
 * per folder under a single mutex, and m_waiting lists folders that have records but no worker. A
 * worker keeps its folder until that lane is empty, so one folder's records are always taken in
 * order on one thread. HandedOutput stores a worker's lines and replays them on the undo's thread
 * before each Reserve, Commit or Flush it hands over.
 */
#include "engine/undo/undoworkers.h"

#include <thread>
#include <utility>

namespace pelrin {

namespace {

// Records read ahead of the workers: enough to keep every worker on a folder of its own when the
// journal's folders come a few dozen records each, small enough to stay well under a megabyte.
constexpr std::size_t kRecordsReadAhead = 256;

std::string FolderOf(const std::string& path)
{
    // For example, "/a/b.mp3" gives "/a". A path with no slash, or one directly under the root,
    // gives "", so all such records share one lane.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

// ---- FolderLanes ----

bool FolderLanes::Push(UndoRecord record)
{
    std::string folder = FolderOf(record.entry.newPath);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks while 256 records wait across all lanes. End wakes this wait, so a blocked reader
    // returns false instead of hanging.
    m_room.wait(lock, [&] { return m_ended || m_count < m_capacity; });
    if (m_ended)
        return false;
    Lane& lane = m_lanes[folder];
    // A lane that is held, or already waits, is found by its worker or by the next free one.
    const bool idle = !lane.held && lane.records.empty();
    lane.records.push_back(std::move(record));
    ++m_count;
    // A folder is queued only when its lane goes from idle to busy. So it is in m_waiting at most
    // once, and never while a worker holds it.
    if (idle) {
        m_waiting.push_back(std::move(folder));
        m_free.notify_one();
    }
    return true;
}

void FolderLanes::Finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the lock so that a worker checking its wait predicate cannot miss
        // it.
        m_finished = true;
    }
    // Only m_free is woken, because the reader that calls Finish is the only thread that waits on
    // m_room.
    m_free.notify_all();
}

void FolderLanes::End()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_free.notify_all();
    // Both waits are woken: readers stuck for room, and workers waiting for a folder.
    m_room.notify_all();
}

// Called with m_mutex held. Freeing one slot wakes one Push waiting for room.
UndoRecord FolderLanes::PopFront(Lane& lane)
{
    UndoRecord record = std::move(lane.records.front());
    lane.records.pop_front();
    --m_count;
    m_room.notify_one();
    return record;
}

std::optional<UndoRecord> FolderLanes::Take(std::string* held)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!held->empty()) {
        const auto it = m_lanes.find(*held);
        if (!m_ended && !it->second.records.empty())
            return PopFront(it->second);
        // Every record of the folder so far is done: a later one may go to any worker.
        m_lanes.erase(it);
        held->clear();
    }
    // Wakes on End, on Finish, or when a folder is queued.
    m_free.wait(lock, [&] { return m_ended || m_finished || !m_waiting.empty(); });
    // A finished reader with no queued folder ends this worker, even while other workers still
    // drain the lanes they hold.
    if (m_ended || m_waiting.empty())
        return std::nullopt;
    *held = std::move(m_waiting.front());
    m_waiting.pop_front();
    Lane& lane = m_lanes[*held];
    // Held lanes are not requeued by Push, so a second worker never gets this folder.
    lane.held = true;
    return PopFront(lane);
}

// ---- HandedOutput ----

void HandedOutput::AddLine(LineKind kind, std::string_view name, std::string_view newName,
                           std::string_view reason)
{
    // The views are copied because the caller's strings need not outlive the call.
    m_lines.push_back({kind, std::string(name), std::string(newName), std::string(reason)});
}

bool HandedOutput::Reserve(std::size_t bytes)
{
    return HandOver([&] { return m_output.Reserve(bytes); });
}

bool HandedOutput::Commit()
{
    return HandOver([&] { return m_output.Commit(); });
}

bool HandedOutput::Flush()
{
    return HandOver([&] { return m_output.Flush(); });
}

void HandedOutput::HandOverLines()
{
    if (!m_lines.empty())
        m_calls.Run([&] { Replay(); });
}

bool HandedOutput::HandOver(const std::function<bool()>& call)
{
    bool ok = false;
    m_calls.Run([&] {
        Replay();
        ok = call();
        // Keeps the output's first error text, not a later one.
        if (!ok && m_error.empty())
            m_error = m_output.Error();
    });
    return ok;
}

void HandedOutput::Replay()
{
    for (const Line& line : m_lines)
        m_output.AddLine(line.kind, line.name, line.newName, line.reason);
    m_lines.clear();
}

// ---- The pass ----

bool RunUndoWorkers(const UndoWorkersRun& run, FaceCalls& calls)
{
    FolderLanes lanes(kRecordsReadAhead);
    bool read = true;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(run.workers) + 1);
    threads.emplace_back([&] {
        // read is written on the reader thread and read only after the joins below.
        read = run.read([&](UndoRecord&& record) { return lanes.Push(std::move(record)); });
        // Finish runs whether or not reading succeeded, so the workers drain what was queued and
        // end.
        lanes.Finish();
        calls.WorkerEnded();
    });
    for (int i = 0; i < run.workers; ++i) {
        threads.emplace_back([&, i] {
            std::string held;
            while (std::optional<UndoRecord> record = lanes.Take(&held)) {
                if (!run.take(i, *record)) {
                    // One failed take stops every worker and the reader.
                    lanes.End();
                    break;
                }
            }
            calls.WorkerEnded();
        });
    }
    // Serve returns after run.workers + 1 calls to WorkerEnded, one from each thread started
    // above.
    calls.Serve(run.workers + 1, run.tick);
    for (std::thread& thread : threads)
        thread.join();
    return read;
}

} // namespace pelrin
