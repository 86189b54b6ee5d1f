// One running copy per desktop session: a named mutex in the session's own
// namespace decides, so two starts in the same instant cannot both run.
#include <windows.h>
#include <string.h>
#include "desktop/instance.h"
#include "res/captions.h"

namespace {

const char MutexPrefix[] = "Local\\";
const char RestoreMessageName[] = "Nimbrook Hushcabinet Restore";
// How long a later start waits for the running copy's main window.
const DWORD WindowWaitMs = 15000;
const DWORD PollMs = 50;

const char CannotRunAloneText[] =
    "Another copy of Nimbrook Hushcabinet seems to be running, perhaps with other "
    "rights, and it cannot be reached.\r\nOnly one copy may run at a time, so this "
    "one ends.";

// Held, never released, until the process ends: a new start then waits
// until this one has written its settings at exit.
HANDLE InstanceMutex = nullptr;

bool AskToRestore(HWND other) {
    DWORD pid = 0;
    GetWindowThreadProcessId(other, &pid);
    // The start a person just made may give the foreground on.
    if (pid) AllowSetForegroundWindow(pid);
    return PostMessageA(other, RestoreRequestMessage(), 0, 0) != FALSE;
}

}  // namespace

UINT RestoreRequestMessage() {
    static UINT message = RegisterWindowMessageA(RestoreMessageName);
    return message;
}

bool ClaimSingleInstance(const char* className) {
    char name[MAX_PATH];
    lstrcpynA(name, MutexPrefix, sizeof name);
    lstrcpynA(name + strlen(name), className, (int)(sizeof name - strlen(name)));
    InstanceMutex = CreateMutexA(nullptr, TRUE, name);
    if (!InstanceMutex) {
        // Refused (a copy started with higher rights holds it) or the name
        // is taken by an object of another kind: running beside another copy
        // cannot be ruled out, so this start never runs.
        HWND other = FindWindowExA(nullptr, nullptr, className, nullptr);
        if (!other || !AskToRestore(other))
            MessageBoxA(nullptr, CannotRunAloneText, ErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;

    DWORD start = GetTickCount();
    do {
        HWND other = FindWindowExA(nullptr, nullptr, className, nullptr);
        if (other && AskToRestore(other)) return false;
        // The running copy ended before its window was found: this one runs.
        DWORD waited = WaitForSingleObject(InstanceMutex, PollMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;
    } while (GetTickCount() - start < WindowWaitMs);
    return false;
}
