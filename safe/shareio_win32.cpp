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

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Access denied to the lock file is waited for only when the file cannot
// even be read: that is a deletion still pending while another copy holds
// it. A lock file that opens for reading, or a folder where it cannot be
// made, refuses writing, and no wait would change that.
void NoteLockFailure(const char* path, bool* held) {
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) {
        NoteFileFailure(held);
        return;
    }
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide) || GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES) return;
    HANDLE h = CreateFileW(wide, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return;
    }
    SetLastError(error);
    NoteFileFailure(held);
}

SafeLock* Win32OpenLock(const char* path, bool* held) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return nullptr;
    HANDLE h = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteLockFailure(path, held);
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

bool SameFileId(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool Win32LockStillAt(SafeLock* lock, const char* path) {
    BY_HANDLE_FILE_INFORMATION held, there;
    if (!GetFileInformationByHandle(lock->file, &held)) return false;
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return false;
    HANDLE h = CreateFileW(wide, 0, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileInformationByHandle(h, &there) && SameFileId(held, there);
    CloseHandle(h);
    return same;
}

bool Win32FileMissing(const char* path) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return false;
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

uint32_t Win32Milliseconds() { return GetTickCount(); }

void Win32Pause(uint32_t milliseconds) { Sleep(milliseconds); }

constexpr ShareOps Win32ShareOps = {
    Win32OpenLock,    Win32TryLock,      Win32CloseLock, Win32LockStillAt,
    Win32FileMissing, Win32Milliseconds, Win32Pause,
};

}  // namespace

const ShareOps PlatformShareOps = Win32ShareOps;
ShareOps TheShareOps = Win32ShareOps;
