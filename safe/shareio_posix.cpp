// The lock and the clock on POSIX systems: a write lock on the first byte of
// the lock file. Where the system has locks of the open file (Linux), two
// opens in one process exclude each other as two processes do.
#include "safe/shareio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct SafeLock {
    int fd;
    bool held;
};

namespace {

// The second parameter is unnamed because no failure here is marked as held; the caller sees only
// null.
SafeLock* PosixOpenLock(const char* path, bool*) {
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    SafeLock* lock = (SafeLock*)malloc(sizeof(SafeLock));
    if (lock == nullptr) {
        close(fd);
        return nullptr;
    }
    lock->fd = fd;
    lock->held = false;
    return lock;
}

bool SetFirstByteLock(int fd, short type) {
    struct flock range;
    // Locks of the open file require l_pid to be zero, which this clearing provides.
    memset(&range, 0, sizeof range);
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    // EINVAL means a kernel without locks of the open file, and only then is the process-wide lock
    // below tried. Any other error, such as EAGAIN while another holder has the byte, is the
    // answer.
    if (errno != EINVAL) return false;
#endif
    return fcntl(fd, F_SETLK, &range) == 0;
}

bool PosixTryLock(SafeLock* lock) {
    if (!SetFirstByteLock(lock->fd, F_WRLCK)) return false;
    lock->held = true;
    return true;
}

void PosixCloseLock(SafeLock* lock) {
    if (lock == nullptr) return;
    if (lock->held) SetFirstByteLock(lock->fd, F_UNLCK);
    close(lock->fd);
    free(lock);
}

bool PosixLockStillAt(SafeLock* lock, const char* path) {
    struct stat held, there;
    if (fstat(lock->fd, &held) != 0 || stat(path, &there) != 0) return false;
    // The open descriptor keeps its inode number from being reused, so equal device and inode
    // prove that path still names this file.
    return held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

bool PosixFileMissing(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

uint32_t PosixMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is formed in 64 bits and then cut to 32, so it wraps after about 49.7 days; unsigned
    // subtraction still gives the right span across one wrap.
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

void PosixPause(uint32_t milliseconds) {
    struct timespec span;
    span.tv_sec = milliseconds / 1000;
    span.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep leaves the unslept time in span, so the loop sleeps just the rest.
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

constexpr ShareOps PosixShareOps = {
    PosixOpenLock,    PosixTryLock,      PosixCloseLock, PosixLockStillAt,
    PosixFileMissing, PosixMilliseconds, PosixPause,
};

}  // namespace

const ShareOps PlatformShareOps = PosixShareOps;
ShareOps TheShareOps = PosixShareOps;
