#pragma once

// The job's recorder shared by its folder workers (engine/journal/renamerecorder.h), one worker at
// a time.

#include "engine/journal/journalformat.h"
#include "engine/journal/renamerecorder.h"
#include "util/briefmutex.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace pelrin {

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
        m_recorder.Renamed();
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

} // namespace pelrin
