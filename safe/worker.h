// A thread of its own for work the caller's thread must not be stuck in (a
// key derivation that takes a second while the window waits). The thread
// is detached: nobody joins it, and the process may end while it runs.
#pragma once

// Runs run(context) on a new thread; false when none could be started.
bool StartWorker(void (*run)(void* context), void* context);
