#include "engine/resultsfile.h"

#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

// A large buffer: one line per file is written, and a write call per line would cost more than
// the rename it reports.
constexpr std::size_t kBufferSize = 1 << 20;

bool Fail(int error, std::string* reason)
{
    if (reason)
        *reason = std::strerror(error);
    return false;
}

} // namespace

ResultsFile::~ResultsFile()
{
    Close(nullptr);
}

bool ResultsFile::Create(const std::string& dir, std::string* reason)
{
    std::string path = dir;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append("results.txt");
    return CreateAt(path, reason);
}

bool ResultsFile::CreateAt(const std::string& path, std::string* reason)
{
    Close(nullptr);
    m_path = path;
    if (path.find('\0') != std::string::npos)
        return Fail(EINVAL, reason);
    m_file.reset(std::fopen(path.c_str(), "we"));
    if (!m_file)
        return Fail(errno, reason);
    m_buffer = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(m_file.get(), m_buffer.get(), _IOFBF, kBufferSize);
    return true;
}

bool ResultsFile::Close(std::string* reason)
{
    if (!m_file)
        return true;
    int error = 0;
    errno = 0;
    if (std::fflush(m_file.get()) != 0 || std::ferror(m_file.get()))
        error = errno != 0 ? errno : EIO;
    errno = 0;
    if (m_file.reset() != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    m_buffer.reset();   // only after the stream that used it is closed
    return error == 0 ? true : Fail(error, reason);
}

} // namespace pelrin
