/*
 * Runs work on POSIX threads, detached or joinable, and wraps an unnamed semaphore as a signal
 * between threads. The function and its context reach the new thread through a heap block, since
 * the starter's stack frame may be gone before the thread reads it. A detached thread frees its
 * block itself; a joinable one leaves it to JoinWorker, which must be called exactly once.
 */
#include "safe/worker.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>

namespace {

struct WorkerStart {
    void (*run)(void*);
    void* context;
};

void* RunWorker(void* start) {
    WorkerStart work = *static_cast<WorkerStart*>(start);
    // The copy is taken first so the block can go before the work starts, which may run until the
    // process ends.
    free(start);
    work.run(work.context);
    return nullptr;
}

}  // namespace

bool StartWorker(void (*run)(void* context), void* context) {
    WorkerStart* start = (WorkerStart*)malloc(sizeof(WorkerStart));
    if (start == nullptr) return false;
    start->run = run;
    start->context = context;
    pthread_attr_t attributes;
    pthread_t thread;
    bool ok = pthread_attr_init(&attributes) == 0;
    if (ok) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        ok = pthread_create(&thread, &attributes, RunWorker, start) == 0;
        pthread_attr_destroy(&attributes);
    }
    // Only a thread that started takes over the block.
    if (!ok) free(start);
    return ok;
}

struct JoinableWorker {
    pthread_t thread;
    void (*run)(void*);
    void* context;
};

namespace {

void* RunJoinable(void* worker) {
    JoinableWorker* w = static_cast<JoinableWorker*>(worker);
    w->run(w->context);
    return nullptr;
}

}  // namespace

JoinableWorker* StartJoinableWorker(void (*run)(void* context), void* context) {
    JoinableWorker* worker = (JoinableWorker*)malloc(sizeof(JoinableWorker));
    if (worker == nullptr) return nullptr;
    worker->run = run;
    worker->context = context;
    // The new thread may run before worker->thread is stored, so RunJoinable reads only run and
    // context, both set beforehand.
    if (pthread_create(&worker->thread, nullptr, RunJoinable, worker) != 0) {
        free(worker);
        return nullptr;
    }
    return worker;
}

void JoinWorker(JoinableWorker* worker) {
    pthread_join(worker->thread, nullptr);
    free(worker);
}

struct WorkerSignal {
    sem_t count;
};

WorkerSignal* NewWorkerSignal(unsigned initialCount) {
    WorkerSignal* signal = (WorkerSignal*)malloc(sizeof(WorkerSignal));
    if (signal != nullptr && sem_init(&signal->count, 0, initialCount) != 0) {
        free(signal);
        signal = nullptr;
    }
    return signal;
}

void RaiseWorkerSignal(WorkerSignal* signal) { sem_post(&signal->count); }

void AwaitWorkerSignal(WorkerSignal* signal) {
    // A signal handler can interrupt the wait without a count having been taken, so it starts
    // again.
    while (sem_wait(&signal->count) != 0 && errno == EINTR) {
    }
}

void FreeWorkerSignal(WorkerSignal* signal) {
    if (signal == nullptr) return;
    sem_destroy(&signal->count);
    free(signal);
}
