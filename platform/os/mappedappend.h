#pragma once

// Appending to a file without a system call per append: the bytes are stored into a shared
// mapping of the file, which is extended ahead in large steps with fallocate. What is stored is in
// the page cache at once, so a killed process loses nothing it stored; the file is longer than
// its content until Close, the rest being NUL bytes. Where the file system can't allocate ahead or
// map the file, each append is one write() instead.

#include <cstddef>
#include <string>

namespace pelrin {

class MappedAppend {
public:
    MappedAppend() = default;
    ~MappedAppend();
    MappedAppend(const MappedAppend&) = delete;
    MappedAppend& operator=(const MappedAppend&) = delete;

    // Starts appending to the empty regular file open as fd (read and write); fd stays the
    // caller's. Returns 0 or the errno value.
    int Open(int fd);

    // Where up to bytes more may be stored, valid until the next call; null when the file can't
    // grow (Error() says why: a full disk, the file-size limit).
    char* Room(std::size_t bytes);
    // The first bytes of the room last given are content now. False (Error()) when they could
    // not be handed to the kernel.
    bool Commit(std::size_t bytes);

    // Unmaps the file and cuts it to its content. Returns 0 or the errno value.
    int Close();

    int Error() const { return m_error; }
    std::size_t Size() const { return m_used; }
    bool Mapped() const { return m_map != nullptr; }

private:
    int Grow(std::size_t needed);

    int m_fd = -1;
    char* m_map = nullptr;
    std::size_t m_mapped = 0;      // the file's length and the mapping's
    std::size_t m_used = 0;        // the content
    std::string m_buffer;          // the room when each append is a write()
    bool m_writes = false;
    int m_error = 0;
};

} // namespace pelrin
