// Waiting in the driver: a condition polled until it holds or a timeout
// has passed.
#pragma once
#include <windows.h>

// ---- Waiting ---------------------------------------------------------------

const int PollIntervalMs = 25;
const int DefaultTimeoutMs = 10000;

// Polls cond every PollIntervalMs until it holds or timeoutMs have passed;
// pumps the driver's own messages in between. True when cond held.
template <class Condition>
bool WaitFor(Condition cond, int timeoutMs = DefaultTimeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if ((int)(GetTickCount() - start) >= timeoutMs) return cond();
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(PollIntervalMs);
    }
}
