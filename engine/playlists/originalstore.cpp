/*
 * Keeps each playlist's bytes from before a job so the undo can put them back.
 * OriginalStoreWriter::Add creates the store on first use, writes the header, then appends an
 * "edit" line followed by the original bytes; Flush then pushes them to the disk.
 * ReadOriginalStore checks the file's type, owner and mode, parses the header and each edit line,
 * and records where each original begins before skipping over it; "restored" lines mark edits read
 * earlier. ReadOriginal needs an offset that only ReadOriginalStore fills in, and MarkRestored
 * appends to the same file.
 */
#include "engine/playlists/originalstore.h"

#include "engine/journal/journalformat.h"
#include "engine/playlists/playlistformat.h"
#include "platform/os/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace pelrin {

std::uint64_t ContentHash(std::string_view bytes)
{
    // Each byte is XORed into the state and then multiplied, so the same bytes in another order
    // give another hash.
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : bytes) {
        // The cast to unsigned char folds bytes above 0x7F in as 128 to 255, so they are not
        // sign-extended to 64 bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

namespace {

constexpr std::string_view kHeader = "pelrin-playlists 1\n";

// ParseEdit splits on each single space and expects exactly these eight fields in this order. An
// empty newPath leaves an empty eighth field after the last space.
std::string EditLine(const StoredEdit& edit)
{
    std::string line = "edit ";
    AppendEscaped(&line, edit.path);
    line += " " + std::to_string(edit.size) + " " + JournalTimeNanoseconds(edit.mtime) + " " +
            std::to_string(edit.newSize) + " " + std::to_string(edit.newHash) + " " +
            std::to_string(edit.length) + " ";
    AppendEscaped(&line, edit.newPath);
    line += "\n";
    return line;
}

bool Number(std::string_view text, std::uint64_t* out)
{
    // from_chars accepts no sign or leading blank, and it fails on overflow. The end check rejects
    // trailing bytes, so "12x" is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Using <= yields a field after a trailing space: "a b " gives "a", "b" and "". Two spaces in
    // a row give an empty field.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool ParseEdit(std::string_view line, StoredEdit* edit)
{
    const std::vector<std::string_view> f = Fields(line);
    // A length above kMaxPlaylistSize is refused, which bounds the resize in ReadOriginal. When
    // newPath is set, its last '/' must stand at the same offset as path's, as it does for a
    // rename within one folder.
    return f.size() == 8 && f[0] == "edit" && Unescape(f[1], &edit->path) &&
           Number(f[2], &edit->size) && ParseJournalTime(f[3], &edit->mtime) &&
           Number(f[4], &edit->newSize) && Number(f[5], &edit->newHash) &&
           Number(f[6], &edit->length) && edit->length <= kMaxPlaylistSize &&
           Unescape(f[7], &edit->newPath) && edit->path.starts_with('/') &&
           (edit->newPath.empty() || edit->newPath.rfind('/') == edit->path.rfind('/'));
}

// Reads one line at offset *at of fd (at most 64 KiB); false at the end or on a line too long.
bool ReadLine(int fd, off_t* at, std::string* line)
{
    line->clear();
    char buffer[512];
    while (line->size() < 64 * 1024) {
        // The read resumes at the line's start plus the bytes already collected, so a line longer
        // than 512 bytes is read in pieces.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, *at + static_cast<off_t>(line->size()));
        if (got <= 0)
            return false;
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        const std::size_t end = chunk.find('\n');
        line->append(chunk.substr(0, end));
        if (end != std::string_view::npos) {
            *at += static_cast<off_t>(line->size() + 1);
            return true;
        }
    }
    return false;
}

FdHandle OpenTrusted(const std::string& path, uid_t owner, int flags, std::string* reason)
{
    // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps open from waiting on a
    // FIFO.
    FdHandle fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // The checks use fstat on the opened descriptor, so they apply to the file that is actually
    // read and not to whatever the path names later.
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        FailWith(errno, reason);
        return FdHandle();
    }
    // The mask 022 tests the group and other write bits.
    if (!S_ISREG(st.st_mode) || st.st_uid != owner || (st.st_mode & 022) != 0) {
        *reason = path + " is not trusted: it is not a file of the journal's owner that only "
                         "they may write";
        return FdHandle();
    }
    return fd;
}

} // namespace

bool OriginalStoreWriter::Add(const StoredEdit& edit, std::string_view original, std::string* reason)
{
    if (m_error.empty() && !m_fd) {
        // O_EXCL makes the open fail if a store already exists, so an existing store is never
        // appended to. That failure is kept in m_error like any other.
        m_fd.reset(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd)
            FailWith(errno, &m_error);
        else if (int error = WriteAll(m_fd.get(), kHeader.data(), kHeader.size()); error != 0)
            FailWith(error, &m_error);
    }
    std::string block = EditLine(edit);
    // The '\n' after the original puts the next line on its own; the reader skips length + 1 bytes
    // for this reason.
    block.append(original).push_back('\n');
    if (m_error.empty())
        if (int error = WriteAll(m_fd.get(), block.data(), block.size()); error != 0)
            FailWith(error, &m_error);
    *reason = m_error;
    return m_error.empty();
}

bool OriginalStoreWriter::Flush(std::string* reason)
{
    *reason = m_error;
    // With no file, Flush succeeds only when no Add ever failed to open one.
    if (!m_fd)
        return m_error.empty();
    if (int error = FlushToDisk(m_fd.get()); error != 0)
        return FailWith(error, reason);
    return true;
}

bool ReadOriginalStore(const std::string& path, uid_t owner, std::vector<StoredEdit>* edits,
                       std::string* reason)
{
    // Only ENOENT counts as having no store. Any other access failure falls through to open, which
    // reports its own errno.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return true;
    FdHandle fd = OpenTrusted(path, owner, O_RDONLY, reason);
    if (!fd)
        return false;
    std::string line;
    off_t at = 0;
    if (!ReadLine(fd.get(), &at, &line) || line + "\n" != kHeader) {
        *reason = path + " is damaged: it does not begin as a store of playlists";
        return false;
    }
    while (ReadLine(fd.get(), &at, &line)) {
        StoredEdit edit;
        std::uint64_t index = 0;
        // A "restored" line only marks an edit that has already been read. A larger index falls
        // through to ParseEdit, which fails and ends the reading.
        if (line.starts_with("restored ") && Number(std::string_view(line).substr(9), &index) &&
            index < edits->size()) {
            (*edits)[index].restored = true;
            continue;
        }
        if (!ParseEdit(line, &edit)) {
            // An edit cut short by a kill is the last thing in the store: its playlist was never
            // replaced, so nothing after it is needed.
            break;
        }
        // For example, a 60-byte edit line right after the 19-byte header leaves at = 80. With an
        // original of length 100, the next line begins at 181.
        edit.offset = at;
        at += static_cast<off_t>(edit.length + 1);
        edits->push_back(std::move(edit));
    }
    return true;
}

bool ReadOriginal(const std::string& path, const StoredEdit& edit, std::string* bytes,
                  std::string* reason)
{
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return FailWith(errno, reason);
    bytes->resize(edit.length);
    std::size_t got = 0;
    // A read interrupted by a signal is retried. A read of 0 bytes before length is reached means
    // the store is shorter than its edit line says.
    while (got < edit.length) {
        const ssize_t n = ::pread(fd.get(), bytes->data() + got, edit.length - got,
                                  edit.offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = path + " is damaged: an original is cut short";
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool MarkRestored(const std::string& path, std::size_t index, std::string* reason)
{
    // With O_APPEND the line lands after every edit and every earlier mark, whatever the file's
    // length is now.
    FdHandle fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return FailWith(errno, reason);
    const std::string line = "restored " + std::to_string(index) + "\n";
    int error = WriteAll(fd.get(), line.data(), line.size());
    // The line is flushed before returning, so the mark persists once the call has succeeded.
    if (error == 0)
        error = FlushToDisk(fd.get());
    return error == 0 || FailWith(error, reason);
}

} // namespace pelrin
