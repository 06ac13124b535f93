#pragma once

// Appending to a file without a system call per append: the bytes are stored into a shared
// mapping of the file, which is extended ahead in large steps with fallocate. What is stored is in
// the page cache at once, so a killed process loses nothing it stored; the file is longer than
// its content until Close, the rest being NUL bytes. Where the file system can't allocate ahead or
// map the file, each append is one write() instead.
//
// Only a window of the file around its end is mapped (kWindow bytes), so the process's resident
// memory stays the same however long the file grows. Another program that cuts or shrinks the file
// while it is being appended to must not end the process: the size is checked each time the file
// grows or the window moves, and a store into a page the cut took away (which the system answers
// with SIGBUS) is caught, lands in a page of memory of its own and makes the next Commit fail with
// Cut() true.

#include <cstddef>
#include <string>

namespace pelrin {

class MappedAppend {
public:
    // The bytes mapped at a time.
    static constexpr std::size_t kWindow = std::size_t{256} << 10;

    MappedAppend() = default;
    ~MappedAppend();
    MappedAppend(const MappedAppend&) = delete;
    MappedAppend& operator=(const MappedAppend&) = delete;

    // Starts appending to the empty regular file open as fd (read and write); fd stays the
    // caller's. Returns 0 or the errno value.
    int Open(int fd);

    // Where up to bytes more may be stored, valid until the next call; null when the file can't
    // grow (Error() says why: a full disk, the file-size limit, a file cut by another program).
    char* Room(std::size_t bytes);
    // The first bytes of the room last given are content now. False (Error()) when they could
    // not be handed to the kernel, or the file was cut under them.
    bool Commit(std::size_t bytes);

    // Unmaps the file and cuts it to its content. Returns 0 or the errno value; a file that
    // another program cut is left as it is (Cut()).
    int Close();

    int Error() const { return m_error; }
    // True when another program cut or shrank the file: what was stored since may be lost.
    bool Cut() const { return m_cut; }
    std::size_t Size() const { return m_used; }
    bool Mapped() const { return m_map != nullptr; }

private:
    int Grow(std::size_t needed);
    int MapWindow(std::size_t bytes);
    void Unmap();
    bool CheckSize();

    int m_fd = -1;
    char* m_map = nullptr;         // the window
    std::size_t m_mapStart = 0;    // the window's offset in the file (a whole page)
    std::size_t m_mapLength = 0;
    int m_slot = -1;               // the window's place among those the SIGBUS handler knows
    std::size_t m_fileSize = 0;    // the file's length as this writer made it
    std::size_t m_used = 0;        // the content
    std::string m_buffer;          // the room when each append is a write()
    bool m_writes = false;
    bool m_cut = false;
    int m_error = 0;
};

} // namespace pelrin
