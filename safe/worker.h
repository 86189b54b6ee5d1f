// A thread of its own for work the caller's thread must not be stuck in (a
// key derivation that takes a second while the window waits). The thread
// is detached: nobody joins it, and the process may end while it runs.
#pragma once

// Runs run(context) on a new thread; false when none could be started.
bool StartWorker(void (*run)(void* context), void* context);

// A thread that its starter waits for: work split between two cores.
// StartJoinableWorker runs run(context) on it, null when none could be
// started; JoinWorker waits for it to end and gives back what it held.
struct JoinableWorker;
JoinableWorker* StartJoinableWorker(void (*run)(void* context), void* context);
void JoinWorker(JoinableWorker* worker);

// A count that one thread raises and another waits on; what the raiser
// wrote before raising it, the waiter sees after its wait. Null when none
// could be made.
struct WorkerSignal;
WorkerSignal* NewWorkerSignal(unsigned initialCount);
void RaiseWorkerSignal(WorkerSignal* signal);
// Waits until the count is above zero, then takes one from it.
void AwaitWorkerSignal(WorkerSignal* signal);
void FreeWorkerSignal(WorkerSignal* signal);
