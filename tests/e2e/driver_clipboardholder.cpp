/*
 * Runs a second program that keeps the clipboard open, and steers it through two named events
 * passed on its command line. Hold waits on the first for word that the clipboard is held; Release
 * sets the second and waits for the process to end. The running flag tells Release whether there
 * is a process to stop.
 */
#include "tests/e2e/driver_clipboardholder.h"

#include <stdio.h>
#include <string.h>
#include <string>

#include "tests/e2e/driver.h"

namespace {
const char HeldPrefix[] = "HushcabinetTestClipboardHeld";
const char ReleasePrefix[] = "HushcabinetTestClipboardRelease";
}

ClipboardHolder::ClipboardHolder() : held(NULL), release(NULL), running(false) {
    memset(&process, 0, sizeof process);
}

ClipboardHolder::~ClipboardHolder() {
    Release();
}

bool ClipboardHolder::Hold() {
    if (running) return false;
    char suffix[32];
    // Process id and tick count keep the names of separate runs apart; at most 10 + 1 + 10 digits
    // and the terminator, 22 bytes, so 32 suffice.
    snprintf(suffix, sizeof suffix, "%lu.%lu", GetCurrentProcessId(), GetTickCount());
    std::string heldName = std::string(HeldPrefix) + suffix;
    std::string releaseName = std::string(ReleasePrefix) + suffix;
    // Both events are manual-reset and exist before the holder starts, so a signal set early stays
    // set.
    held = CreateEventA(NULL, TRUE, FALSE, heldName.c_str());
    release = CreateEventA(NULL, TRUE, FALSE, releaseName.c_str());
    if (!held || !release) return false;
    std::string command = "\"" + WindowsPath(HC_E2E_CLIPBOARD_HOLDER) + "\" " + heldName + " " + releaseName;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    running = true;
    HANDLE either[2] = {held, process.hProcess};
    // The holder ending first means it could not open the clipboard.
    return WaitForMultipleObjects(2, either, FALSE, DefaultTimeoutMs) == WAIT_OBJECT_0;
}

bool ClipboardHolder::Release() {
    bool ended = true;
    if (running) {
        SetEvent(release);
        ended = WaitForSingleObject(process.hProcess, DefaultTimeoutMs) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        running = false;
    }
    // Outside the running branch, so events from a Hold that never started the process are closed
    // too.
    if (held) CloseHandle(held);
    if (release) CloseHandle(release);
    held = release = NULL;
    return ended;
}
