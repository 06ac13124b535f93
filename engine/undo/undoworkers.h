#pragma once

// The undo on a drive where every call waits for a round trip: one thread reads the journal from
// its end, newest record first, into a bounded set of lanes, one lane per folder; several workers
// take the records back, the records of one folder in the journal's order by one worker at a
// time, different folders at once. Folders are independent of each other: a record's old and new
// names are in one folder, and a job renames no folder. What a worker has for the results is
// handed to the thread that called the undo (FaceCalls), which also shows the counts. See
// docs/journal.md, "Undo".

#include "engine/walk/facecalls.h"
#include "engine/journal/journalreader.h"
#include "engine/results/resultsoutput.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelrin {

// One record of the journal on its way to a worker.
struct UndoRecord {
    JournalEntry entry;
    std::uint64_t line = 0;
    std::time_t renameTime = 0;
};

// The records read and not yet taken by a worker, in one lane per folder (the folder of the
// record's new name). At most capacity records wait in all, so memory stays flat however long
// the journal is.
class FolderLanes {
public:
    explicit FolderLanes(std::size_t capacity) : m_capacity(capacity) {}

    // Queues a record behind the others of its folder, waiting for room; false once the pass has
    // ended.
    bool Push(UndoRecord record);
    // No more records come: each worker ends once no lane is left for it.
    void Finish();
    // Ends the pass now: Push and Take return at once, whatever still waits.
    void End();
    // The next record for the worker that holds the folder *held (empty: none): the next of that
    // folder while it has one; else the folder is let go, and the first record of a folder no
    // worker holds is taken (*held names that folder then). None once everything was taken and
    // the reader has finished, or the pass has ended.
    std::optional<UndoRecord> Take(std::string* held);

private:
    struct Lane {
        std::deque<UndoRecord> records;
        bool held = false;
    };
    UndoRecord PopFront(Lane& lane);

    std::mutex m_mutex;
    std::condition_variable m_free;    // a folder waits for a worker, or the reader finished
    std::condition_variable m_room;
    std::unordered_map<std::string, Lane> m_lanes;
    std::deque<std::string> m_waiting;  // folders with records and no worker, oldest first
    const std::size_t m_capacity;
    std::size_t m_count = 0;
    bool m_finished = false;
    bool m_ended = false;
};

// A worker's results output: the lines it adds are kept until its next Reserve, Commit, Flush or
// HandOverLines, which hand them (and the call) to the undo's thread and wait for it.
class HandedOutput final : public ResultsOutput {
public:
    HandedOutput(FaceCalls& calls, ResultsOutput& output) : m_calls(calls), m_output(output) {}

    void AddLine(LineKind kind, std::string_view name, std::string_view newName,
                 std::string_view reason) override;
    bool Reserve(std::size_t bytes) override;
    bool Commit() override;
    bool Flush() override;
    // Hands the lines added since the last hand-over to the undo's output, where they wait for
    // the next commit as a one-worker undo's lines do.
    void HandOverLines();

private:
    struct Line {
        LineKind kind;
        std::string name;
        std::string newName;
        std::string reason;
    };
    bool HandOver(const std::function<bool()>& call);
    void Replay();   // on the undo's thread

    FaceCalls& m_calls;
    ResultsOutput& m_output;
    std::vector<Line> m_lines;
};

// One pass of the undo in workers.
struct UndoWorkersRun {
    int workers = 1;
    // On the reader's thread: reads the journal, handing each record to push (which answers
    // false once the pass has ended); returns what the reading returned.
    std::function<bool(const std::function<bool(UndoRecord&&)>& push)> read;
    // On worker's thread: takes one record back; false ends the pass for every worker (the
    // results can't be written).
    std::function<bool(int worker, const UndoRecord& record)> take;
    // On the undo's thread, between the calls handed over and at least every 50 ms.
    std::function<void()> tick;
};

// Runs the pass, the calling thread serving calls until the reader and every worker have ended.
// Returns read's answer.
bool RunUndoWorkers(const UndoWorkersRun& run, FaceCalls& calls);

} // namespace pelrin
