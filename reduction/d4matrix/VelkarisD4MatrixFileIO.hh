// Cell-level file access of the on-disk matrix: whole reads and writes at an
// offset (pread/pwrite, no stdio buffer that could hold cells another process
// changed), the single retry after 50 ms, and the exclusive lock that every
// cell-changing operation holds on the matrix.
#ifndef VELKARIS_VELKARISD4MATRIXFILEIO_HH
#define VELKARIS_VELKARISD4MATRIXFILEIO_HH

#include "core/KoltaTypes.hh"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace d4mat_io {

const UInt8 kCellBytes = 12;
const float kEmptyIntensity = 1.0e30f;

// Bytes actually read (stops at end of file or on an error).
inline size_t ReadAt(int fd, void* buf, size_t n, UInt8 off) {
    size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

inline bool WriteAtOnce(int fd, const void* buf, size_t n, UInt8 off) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// A failed write is tried once more after 50 ms.
inline bool WriteAt(int fd, const void* buf, size_t n, UInt8 off) {
    if (WriteAtOnce(fd, buf, n, off)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return WriteAtOnce(fd, buf, n, off);
}

inline bool FWriteRetry(const void* buf, size_t size, size_t n, FILE* fp) {
    if (std::fwrite(buf, size, n, fp) == n) return true;
    std::clearerr(fp);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::fwrite(buf, size, n, fp) == n;
}

// Exclusive lock for the lifetime of the guard; a null handle locks nothing.
class ExclusiveLock {
public:
    explicit ExclusiveLock(FILE* fp) : _fd(fp ? fileno(fp) : -1) {
        if (_fd >= 0) {
            while (::flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ExclusiveLock() { Release(); }
    // Before the handle is closed.
    void Release() {
        if (_fd >= 0) ::flock(_fd, LOCK_UN);
        _fd = -1;
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    int _fd;
};

}  // namespace d4mat_io

#endif
