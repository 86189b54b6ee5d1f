/*
 * Runs work on Win32 threads, detached or joinable, and wraps an unnamed kernel semaphore as a
 * signal between threads. The function and its context travel in a heap block that outlives the
 * starter's call. A detached thread frees that block itself, while for a joinable one JoinWorker
 * frees it together with the thread handle, so a worker must be joined once and not touched
 * afterwards.
 */
#include "safe/worker.h"

#include <limits.h>
#include <stdlib.h>
#include <windows.h>

namespace {

struct WorkerStart {
    void (*run)(void*);
    void* context;
};

DWORD WINAPI RunWorker(LPVOID start) {
    WorkerStart work = *static_cast<WorkerStart*>(start);
    // Freed before the work runs, as nobody else holds this block once the thread has started.
    free(start);
    work.run(work.context);
    return 0;
}

}  // namespace

bool StartWorker(void (*run)(void* context), void* context) {
    WorkerStart* start = (WorkerStart*)malloc(sizeof(WorkerStart));
    if (start == nullptr) return false;
    start->run = run;
    start->context = context;
    HANDLE thread = CreateThread(nullptr, 0, RunWorker, start, 0, nullptr);
    if (thread == nullptr) {
        free(start);
        return false;
    }
    // Closing the handle does not stop the thread; it only gives up the means to wait for it,
    // which makes it detached.
    CloseHandle(thread);
    return true;
}

struct JoinableWorker {
    HANDLE thread;
    void (*run)(void*);
    void* context;
};

namespace {

DWORD WINAPI RunJoinable(LPVOID worker) {
    JoinableWorker* w = static_cast<JoinableWorker*>(worker);
    w->run(w->context);
    return 0;
}

}  // namespace

JoinableWorker* StartJoinableWorker(void (*run)(void* context), void* context) {
    JoinableWorker* worker = (JoinableWorker*)malloc(sizeof(JoinableWorker));
    if (worker == nullptr) return nullptr;
    worker->run = run;
    worker->context = context;
    worker->thread = CreateThread(nullptr, 0, RunJoinable, worker, 0, nullptr);
    if (worker->thread == nullptr) {
        free(worker);
        return nullptr;
    }
    return worker;
}

void JoinWorker(JoinableWorker* worker) {
    // The wait must come before the free, because the thread reads run and context from this
    // block.
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    free(worker);
}

struct WorkerSignal {
    HANDLE semaphore;
};

WorkerSignal* NewWorkerSignal(unsigned initialCount) {
    WorkerSignal* signal = (WorkerSignal*)malloc(sizeof(WorkerSignal));
    if (signal == nullptr) return nullptr;
    // An initialCount above LONG_MAX turns negative in the cast, which CreateSemaphoreW refuses,
    // so the caller gets null.
    signal->semaphore = CreateSemaphoreW(nullptr, (LONG)initialCount, LONG_MAX, nullptr);
    if (signal->semaphore == nullptr) {
        free(signal);
        return nullptr;
    }
    return signal;
}

void RaiseWorkerSignal(WorkerSignal* signal) { ReleaseSemaphore(signal->semaphore, 1, nullptr); }

void AwaitWorkerSignal(WorkerSignal* signal) { WaitForSingleObject(signal->semaphore, INFINITE); }

void FreeWorkerSignal(WorkerSignal* signal) {
    if (signal == nullptr) return;
    CloseHandle(signal->semaphore);
    free(signal);
}
