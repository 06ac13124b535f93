#include "platform/os/mappedappend.h"

#include "platform/os/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace pelrin {

namespace {

// The file grows by its own length at a time, from 1 MiB up to steps of 64 MiB: a job of 100,000
// renames extends it a handful of times.
constexpr std::size_t kFirstStep = std::size_t{1} << 20;
constexpr std::size_t kLargestStep = std::size_t{64} << 20;

// The largest size a file of this process may have. fallocate past it would raise SIGXFSZ.
std::size_t FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ~std::size_t{0};
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t PageSize()
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// ---- The windows the SIGBUS handler knows ----
//
// A store into a page of a shared mapping past the file's end raises SIGBUS. The handler looks the
// address up among the windows of the writers, puts anonymous memory over the rest of that window
// (so the store, made again when the handler returns, lands there) and marks the window cut; the
// writer sees the mark at its next Commit. A SIGBUS anywhere else goes on as the system's own.
// The table is read by the handler without a lock, so its entries are atomics.

struct Window {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

constexpr int kWindows = 16;   // writers open at once (one per job journal)
std::array<Window, kWindows> g_windows;
std::mutex g_windowsMutex;     // taking and giving back slots

void OnBusError(int signal, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Window& window : g_windows) {
        const std::uintptr_t begin = window.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = window.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        // mmap is a plain system call on Linux, safe here though POSIX does not list it.
        const std::uintptr_t page = address & ~(static_cast<std::uintptr_t>(PageSize()) - 1);
        void* anonymous = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (anonymous == MAP_FAILED)
            break;
        window.cut.store(true, std::memory_order_release);
        return;
    }
    // Not ours: the signal does what it would have done without this handler.
    ::signal(signal, SIG_DFL);
}

void InstallBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PageSize();
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
    });
}

int TakeSlot(char* map, std::size_t length)
{
    const std::lock_guard<std::mutex> lock(g_windowsMutex);
    for (int i = 0; i < kWindows; ++i) {
        Window& window = g_windows[static_cast<std::size_t>(i)];
        if (window.begin.load(std::memory_order_relaxed) != 0)
            continue;
        window.cut.store(false, std::memory_order_relaxed);
        window.end.store(reinterpret_cast<std::uintptr_t>(map) + length, std::memory_order_release);
        window.begin.store(reinterpret_cast<std::uintptr_t>(map), std::memory_order_release);
        return i;
    }
    return -1;
}

bool GiveBackSlot(int slot)
{
    if (slot < 0)
        return false;
    const std::lock_guard<std::mutex> lock(g_windowsMutex);
    Window& window = g_windows[static_cast<std::size_t>(slot)];
    window.begin.store(0, std::memory_order_release);
    window.end.store(0, std::memory_order_release);
    return window.cut.exchange(false, std::memory_order_acq_rel);
}

} // namespace

MappedAppend::~MappedAppend()
{
    Close();
}

int MappedAppend::Open(int fd)
{
    Close();
    m_fd = fd;
    m_used = 0;
    m_fileSize = 0;
    m_error = 0;
    m_cut = false;
    m_writes = false;
    InstallBusErrorHandler();
    int error = Grow(0);
    if (error == 0 && (error = MapWindow(0)) != 0) {
        // The allocation is given back; the file stays empty.
        const int cut = ::ftruncate(m_fd, 0);
        static_cast<void>(cut);
        m_fileSize = 0;
    }
    if (error == EOPNOTSUPP || error == ENOSYS || error == ENODEV) {
        // No allocation ahead or no shared mapping here: one write() per append.
        m_writes = true;
        m_error = 0;
        return 0;
    }
    if (error != 0)
        m_fd = -1;
    return error;
}

// Allocates the file ahead so that it holds at least needed bytes.
int MappedAppend::Grow(std::size_t needed)
{
    const std::size_t limit = FileSizeLimit();
    if (needed > limit)
        return EFBIG;
    const std::size_t step = std::clamp(m_fileSize, kFirstStep, kLargestStep);
    const std::size_t want = std::min(limit, std::max(needed, m_fileSize + step));
    // On a nearly full disk the large step may not fit where the bytes needed still do.
    for (const std::size_t size : {want, needed}) {
        if (size <= m_fileSize)
            continue;
        int error = 0;
        while (::fallocate(m_fd, 0, static_cast<off_t>(m_fileSize),
                           static_cast<off_t>(size - m_fileSize)) != 0) {
            error = errno;
            if (error != EINTR)
                break;
            error = 0;
        }
        if (error == ENOSPC && size != needed)
            continue;
        if (error != 0)
            return error;
        m_fileSize = size;
        return 0;
    }
    return ENOSPC;
}

// Maps the window that holds the content's end and bytes more.
int MappedAppend::MapWindow(std::size_t bytes)
{
    Unmap();
    const std::size_t start = m_used & ~(PageSize() - 1);
    const std::size_t length = std::min(m_fileSize - start,
                                        std::max(kWindow, (m_used - start + bytes + PageSize() - 1) &
                                                              ~(PageSize() - 1)));
    void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd,
                       static_cast<off_t>(start));
    if (map == MAP_FAILED)
        return errno;
    m_map = static_cast<char*>(map);
    m_mapStart = start;
    m_mapLength = length;
    m_slot = TakeSlot(m_map, m_mapLength);
    return 0;
}

void MappedAppend::Unmap()
{
    if (!m_map)
        return;
    if (GiveBackSlot(m_slot))
        m_cut = true;
    m_slot = -1;
    ::munmap(m_map, m_mapLength);
    m_map = nullptr;
    m_mapLength = 0;
}

// False (and Cut()) when the file is no longer as long as this writer made it.
bool MappedAppend::CheckSize()
{
    struct stat st {};
    if (m_cut || (::fstat(m_fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < m_fileSize))
        m_cut = true;
    return !m_cut;
}

char* MappedAppend::Room(std::size_t bytes)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return nullptr;
    }
    if (m_writes) {
        m_buffer.resize(bytes);
        return m_buffer.data();
    }
    if (m_used + bytes > m_mapStart + m_mapLength) {
        if (!CheckSize()) {
            m_error = ESTALE;
            return nullptr;
        }
        int error = m_used + bytes > m_fileSize ? Grow(m_used + bytes) : 0;
        if (error == 0)
            error = MapWindow(bytes);
        if (error != 0) {
            m_error = error;
            return nullptr;
        }
    }
    return m_map + (m_used - m_mapStart);
}

bool MappedAppend::Commit(std::size_t bytes)
{
    if (m_writes) {
        // Past the file-size limit a write is refused; SIGXFSZ is ignored by the programs.
        if (const int error = WriteAll(m_fd, m_buffer.data(), bytes); error != 0) {
            m_error = error;
            return false;
        }
    }
    if (m_slot >= 0 && g_windows[static_cast<std::size_t>(m_slot)].cut.load(std::memory_order_acquire))
        m_cut = true;
    if (m_cut) {
        m_error = ESTALE;
        return false;
    }
    m_used += bytes;
    return true;
}

int MappedAppend::Close()
{
    if (m_fd < 0)
        return 0;
    int error = 0;
    if (m_map || m_fileSize > 0) {
        Unmap();
        // A file cut by another program is not made long again with NUL bytes.
        if (!CheckSize())
            error = ESTALE;
        else if (::ftruncate(m_fd, static_cast<off_t>(m_used)) != 0)
            error = errno;
    }
    m_fileSize = 0;
    m_mapStart = 0;
    m_fd = -1;
    return error;
}

} // namespace pelrin
