#include "cli/output.h"

namespace pelrin::cli {

bool StreamOutput::Commit()
{
    if (Failed())
        return false;
    return m_pending.size() < kBufferSize || Flush();
}

bool StreamOutput::Flush()
{
    if (Failed())
        return false;
    if (m_pending.empty())
        return true;
    if (beforeWrite)
        beforeWrite();
    const int error = WriteAll(m_fd, m_pending.data(), m_pending.size());
    m_pending.clear();
    return error == 0 || Fail(error);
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
    // The tee passes its lines on at every Commit, so each output still holds only its own.
    bool ok = true;
    for (ResultsOutput* out : m_outputs)
        ok = out->Reserve(m_pending.size() + bytes) && ok;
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
