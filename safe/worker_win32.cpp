#include "safe/worker.h"

#include <stdlib.h>
#include <windows.h>

namespace {

struct WorkerStart {
    void (*run)(void*);
    void* context;
};

DWORD WINAPI RunWorker(LPVOID start) {
    WorkerStart work = *static_cast<WorkerStart*>(start);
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
    CloseHandle(thread);
    return true;
}
