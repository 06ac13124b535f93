/*
 * Collects the outcome lines of a job for its outputs. StreamOutput formats each outcome as a text
 * line or a --null record into a pending buffer and writes it to a file descriptor whose stream
 * state it may share with other StreamOutputs. TeeOutput passes the same outcomes to two outputs.
 * Callers add lines, then Commit, which writes only a full buffer, or Flush, which writes whatever
 * is pending.
 */
#include "cli/output.h"

#include "cli/quoting.h"

#include <cstring>

namespace pelrin::cli {

namespace {

// The word of a --null record.
const char* RecordWord(LineKind kind, const char* skippedWord)
{
    // Each kind gives a record's first field; kSkipped uses the word the owner set, and a kind
    // outside the switch gives an empty word.
    switch (kind) {
    case LineKind::kRenamed: return "renamed";
    case LineKind::kKept: return "unchanged";
    case LineKind::kKeptByTag: return "kept";
    case LineKind::kNotRenamed:
    case LineKind::kNotRenamedBack:
    case LineKind::kHidden: return "not-renamed";
    case LineKind::kWouldAsk: return "would-ask";
    case LineKind::kNotSearched: return "not-searched";
    case LineKind::kSkipped: return skippedWord;
    case LineKind::kStopped: return "stopped";
    case LineKind::kFollowed: return "followed";
    case LineKind::kNotFollowed: return "not-followed";
    case LineKind::kPlaylistUpdated: return "playlist";
    case LineKind::kPlaylistNotUpdated: return "playlist-not-updated";
    case LineKind::kPlaylistRestored: return "playlist-restored";
    case LineKind::kPlaylistNotRestored: return "playlist-not-restored";
    }
    return "";
}

} // namespace

void StreamOutput::AddLine(LineKind kind, std::string_view name, std::string_view newName,
                           std::string_view reason)
{
    if (m_format == LineFormat::kText) {
        FormatResultLine(&m_pending, kind, name, newName, reason, &AppendQuoted);
        return;
    }
    // A record always carries two names: a kept file's new name is its old one.
    if (kind == LineKind::kKept)
        newName = name;
    // A record of a file kept by a tag: its name twice, and the reason with the tag in it.
    std::string keptReason;
    if (kind == LineKind::kKeptByTag) {
        // Example: reason "title tag" with newName "99 Luftballons" becomes "title tag '99
        // Luftballons'". keptReason must live through the loop below, since reason now views it.
        keptReason.assign(reason);
        if (!newName.empty())
            keptReason.append(" '").append(newName).append("'");
        reason = keptReason;
        newName = name;
    }
    // A dry run says "would-ask" for its questions; their answer, a skip, is no outcome of its own.
    if (kind == LineKind::kSkipped && !skippedWord)
        return;
    // Every field, even an empty one, is followed by a NUL, so a record is exactly four NUL-ended
    // fields.
    for (std::string_view field : {std::string_view(RecordWord(kind, skippedWord)), name, newName,
                                   reason})
        m_pending.append(field).push_back('\0');
}

bool StreamOutput::Commit()
{
    // Below kBufferSize the lines stay pending; write errors never make this false and show only
    // in the stream's writeError.
    return m_pending.size() < kBufferSize || Flush();
}

bool StreamOutput::Flush()
{
    if (m_pending.empty())
        return true;
    {
        // The lock makes each buffer one uninterrupted write among all outputs sharing m_stream.
        const std::lock_guard<std::mutex> lock(m_stream->mutex);
        // After the first failed write nothing more is written, but pending lines are still
        // dropped so the buffer cannot grow.
        if (m_stream->writeError.empty()) {
            if (beforeWrite)
                beforeWrite();
            if (const int error = WriteAll(m_stream->fd, m_pending.data(), m_pending.size());
                error != 0)
                m_stream->writeError = std::strerror(error);
        }
    }
    m_pending.clear();
    return true;
}

std::unique_ptr<ResultsOutput> StreamOutput::ForWorker()
{
    // The hook is not handed on, so an output that has one gives no worker output.
    if (beforeWrite)
        return nullptr;
    auto worker = std::make_unique<StreamOutput>(m_stream->fd, m_format);
    // Sharing the stream state makes the mutex and the recorded write error common to the original
    // and every worker.
    worker->m_stream = m_stream;
    worker->skippedWord = skippedWord;
    return worker;
}

void TeeOutput::AddLine(LineKind kind, std::string_view name, std::string_view newName,
                        std::string_view reason)
{
    for (ResultsOutput* out : m_outputs)
        out->AddLine(kind, name, newName, reason);
}

std::unique_ptr<ResultsOutput> TeeOutput::ForWorker()
{
    std::unique_ptr<ResultsOutput> first = m_outputs[0]->ForWorker();
    // The second output is asked only when the first gave a worker; either one missing means no
    // worker tee.
    std::unique_ptr<ResultsOutput> second = first ? m_outputs[1]->ForWorker() : nullptr;
    if (!second)
        return nullptr;
    auto tee = std::make_unique<TeeOutput>(*first, *second);
    tee->m_owned[0] = std::move(first);
    tee->m_owned[1] = std::move(second);
    return tee;
}

bool TeeOutput::TakeFailure()
{
    for (ResultsOutput* out : m_outputs) {
        if (out->Failed()) {
            if (m_error.empty())
                m_error = out->Error();
            return false;
        }
    }
    return !Failed();
}

bool TeeOutput::Reserve(std::size_t bytes)
{
    // The outputs hold their own lines; text written straight into the tee's Pending() is passed
    // on to both at every Commit.
    bool ok = true;
    for (ResultsOutput* out : m_outputs)
        ok = out->Reserve(m_pending.size() + bytes) && ok;
    // TakeFailure runs either way, so a failed output's message is kept in the tee.
    return ok ? TakeFailure() : (TakeFailure(), false);
}

bool TeeOutput::Pass(bool flush)
{
    bool ok = true;
    for (ResultsOutput* out : m_outputs) {
        out->Pending().append(m_pending);
        ok = (flush ? out->Flush() : out->Commit()) && ok;
    }
    m_pending.clear();
    const bool clean = TakeFailure();
    return ok && clean;
}

bool TeeOutput::Commit()
{
    return Pass(false);
}

bool TeeOutput::Flush()
{
    return Pass(true);
}

} // namespace pelrin::cli
