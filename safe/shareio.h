// What a safe that several programs use at once needs of the platform,
// beside the file services of fileio.h: a lock that every copy of the
// program honours, on this machine, in other Windows sessions and on other
// machines through a shared folder, and a clock to wait with. One Win32 form
// and one POSIX form exist; the table is a variable so that tests can stand
// in for single calls.
#pragma once
#include <stdint.h>

struct SafeLock;  // an open lock file

struct ShareOps {
    // Opens the lock file at path, creating it when it is missing, shared
    // with everyone; null when it cannot be had. A refusal that waiting may
    // end (another program holds the file, a deletion is pending) marks
    // held, as the calls of fileio.h do; a file or folder that refuses
    // writing does not.
    SafeLock* (*openLock)(const char* path, bool* held);
    // Takes the lock once, without waiting; false while another holds it.
    // A lock ends with the process that took it, however that ends.
    bool (*tryLock)(SafeLock* lock);
    // Lets the lock go, if it was taken, and closes the file.
    void (*closeLock)(SafeLock* lock);
    // True while the open lock file is still the file at path (the same
    // file id); false once it was deleted or replaced there.
    bool (*lockStillAt)(SafeLock* lock, const char* path);
    // True only when nothing exists at path (not when it cannot be read).
    bool (*fileMissing)(const char* path);
    // A clock in milliseconds that only moves forward (it may wrap).
    uint32_t (*milliseconds)();
    // Every wait of the code that shares a safe goes through this. A program
    // may put a pause here that handles its messages meanwhile: whatever
    // calls a load, a save or a lock may then be re-entered by them.
    void (*pause)(uint32_t milliseconds);
};

extern const ShareOps PlatformShareOps;
extern ShareOps TheShareOps;
