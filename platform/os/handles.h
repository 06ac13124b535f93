#pragma once

// Owners of operating-system handles: each closes its handle when it goes out of scope, on every
// way out. They move but do not copy.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace pelrin {

// Owns a handle of type T that Close releases; Invalid is the value that owns nothing.
template <typename T, T Invalid, int (*Close)(T)>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Invalid; }

    // Gives up ownership without closing.
    T release() { return std::exchange(m_handle, Invalid); }

    // Closes the owned handle (if any) and takes handle; returns what closing the old one returned
    // (0 when there was none).
    int reset(T handle = Invalid)
    {
        const T old = std::exchange(m_handle, handle);
        return old != Invalid ? Close(old) : 0;
    }

private:
    T m_handle = Invalid;
};

namespace handles_detail {
inline int CloseDir(DIR* dir) { return ::closedir(dir); }
inline int CloseFd(int fd) { return ::close(fd); }
inline int CloseFile(std::FILE* file) { return std::fclose(file); }
} // namespace handles_detail

using DirHandle = UniqueHandle<DIR*, nullptr, handles_detail::CloseDir>;
using FdHandle = UniqueHandle<int, -1, handles_detail::CloseFd>;
using FileHandle = UniqueHandle<std::FILE*, nullptr, handles_detail::CloseFile>;

} // namespace pelrin
