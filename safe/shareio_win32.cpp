// The lock and the clock on Windows. The lock is a byte range of the lock
// file taken with LockFileEx; Windows (and Wine, through its server, with a
// POSIX lock on the same file) honours it across sessions and across
// machines sharing the folder, and ends it with the process.
#include "safe/shareio.h"

#include <windows.h>
#include <stdlib.h>

#include "safe/fileio.h"
#include "safe/fileio_win32.h"

struct SafeLock {
    HANDLE file;
    bool held;
};

namespace {

SafeLock* Win32OpenLock(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteFileFailure();
        return nullptr;
    }
    SafeLock* lock = (SafeLock*)malloc(sizeof(SafeLock));
    if (lock == nullptr) {
        CloseHandle(h);
        return nullptr;
    }
    lock->file = h;
    lock->held = false;
    return lock;
}

bool Win32TryLock(SafeLock* lock) {
    OVERLAPPED at = {};
    if (!LockFileEx(lock->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return false;
    lock->held = true;
    return true;
}

void Win32CloseLock(SafeLock* lock) {
    if (lock == nullptr) return;
    if (lock->held) {
        OVERLAPPED at = {};
        UnlockFileEx(lock->file, 0, 1, 0, &at);
    }
    CloseHandle(lock->file);
    free(lock);
}

bool Win32FileMissing(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

uint32_t Win32Milliseconds() { return GetTickCount(); }

void Win32Pause(uint32_t milliseconds) { Sleep(milliseconds); }

constexpr ShareOps Win32ShareOps = {
    Win32OpenLock, Win32TryLock, Win32CloseLock, Win32FileMissing, Win32Milliseconds, Win32Pause,
};

}  // namespace

const ShareOps PlatformShareOps = Win32ShareOps;
ShareOps TheShareOps = Win32ShareOps;
