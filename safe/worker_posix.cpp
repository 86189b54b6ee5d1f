#include "safe/worker.h"

#include <pthread.h>
#include <stdlib.h>

namespace {

struct WorkerStart {
    void (*run)(void*);
    void* context;
};

void* RunWorker(void* start) {
    WorkerStart work = *static_cast<WorkerStart*>(start);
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
    if (!ok) free(start);
    return ok;
}
