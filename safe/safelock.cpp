#include "safe/safelock.h"

#include "safe/backups.h"
#include "safe/fileio.h"

namespace {

const char LockSuffix[] = ".lck";

}  // namespace

bool WithinSpan(uint32_t start, uint32_t span) {
    return TheShareOps.milliseconds() - start < span;
}

// A lock file that cannot be had at all (a folder where nothing can be
// created) leaves the caller to go on without it; one that another copy
// holds is waited for.
LockResult TakeSafeLock(const char* path, SafeLock** lock) {
    *lock = nullptr;
    char lockPath[PathBufferSize];
    if (!SafeCompanionPath(path, LockSuffix, lockPath)) return LockUnavailable;
    uint32_t start = TheShareOps.milliseconds();
    for (;;) {
        bool held = false;
        if (*lock == nullptr) *lock = TheShareOps.openLock(lockPath, &held);
        // Refused for good (a read-only share): no wait can help.
        if (*lock == nullptr && !held) return LockRefused;
        if (*lock != nullptr && TheShareOps.tryLock(*lock)) {
            // A lock on a file that was deleted or replaced meanwhile
            // excludes nobody: it is taken again on the file there now.
            if (TheShareOps.lockStillAt(*lock, lockPath)) return LockTaken;
            TheShareOps.closeLock(*lock);
            *lock = nullptr;
            if (WithinSpan(start, SafeLockWaitMs)) continue;
            break;
        }
        if (!WithinSpan(start, SafeLockWaitMs)) break;
        TheShareOps.pause(SafeRetryPauseMs);
    }
    TheShareOps.closeLock(*lock);
    *lock = nullptr;
    return LockTimedOut;
}

void ReleaseSafeLock(SafeLock* lock) {
    if (lock != nullptr) TheShareOps.closeLock(lock);
}

// Before each try of a save.
LockResult KeepSafeLock(const char* path, SafeLock** lock) {
    char lockPath[PathBufferSize];
    if (*lock == nullptr || !SafeCompanionPath(path, LockSuffix, lockPath) ||
        TheShareOps.lockStillAt(*lock, lockPath))
        return LockTaken;
    ReleaseSafeLock(*lock);
    return TakeSafeLock(path, lock);
}
