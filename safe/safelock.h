// The lock beside a safe (NAME.lck) that every copy of the program honours
// while it reads, checks and replaces the safe, and the waits of the code
// that shares a safe: how long it waits for another copy's lock and how
// long it keeps trying while another program holds a file.
#pragma once
#include <stdint.h>
#include "safe/shareio.h"

// How long a save or a load waits for another copy's lock (which is held
// for the length of one save, its retries included), and how long it keeps
// trying while another program holds the safe, before it gives up.
const uint32_t SafeLockWaitMs = 15000;
const uint32_t SafeBusyRetryMs = 10000;
const uint32_t SafeRetryPauseMs = 50;

// Whether less than span milliseconds went by since start (on
// TheShareOps' clock).
bool WithinSpan(uint32_t start, uint32_t span);

enum LockResult {
    LockTaken,
    // The lock file or its folder refuses writing (a read-only share): no
    // wait can help, and the caller goes on without the lock, at once.
    LockRefused,
    LockUnavailable,  // no lock file's name fits beside the safe: likewise
    LockTimedOut,     // another copy held it for all of SafeLockWaitMs
};
// Takes the lock beside the safe at path into *lock, waiting for another
// copy that holds it; *lock is null unless LockTaken.
LockResult TakeSafeLock(const char* path, SafeLock** lock);
void ReleaseSafeLock(SafeLock* lock);  // null is nothing to release
// A lock held while its file was deleted or replaced excludes nobody any
// more: it is taken again on the file there now (LockTaken when there was
// nothing to do).
LockResult KeepSafeLock(const char* path, SafeLock** lock);
