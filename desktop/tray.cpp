// The notification-area icon, its double-click, and hiding the main window
// when it is minimized with "Reside on Taskbar" on. The window is hidden
// only while the icon is there to bring it back; the icon is added again
// when the taskbar is recreated, and tried again while the shell refuses it.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include "desktop/desktophost.h"
#include "desktop/testseam.h"
#include "desktop/tray.h"
#include "desktop/traymenu.h"
#include "res/resource.h"

namespace {

bool TrayIconAdded = false;
// Adds still to refuse, for tests of a shell that takes no icon: the number
// in HC_TEST_REFUSE_TRAY_ADDS, read once.
int RefusedAdds = -1;
// How long after a refused add the next try comes. Test seam: the
// end-to-end tests set the span through the environment.
const char RetryVariable[] = "HC_TEST_TRAY_RETRY_MS";
const UINT DefaultRetryMs = 2000;

bool MainWindowShownNormally(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window);
}

void FillRecord(NOTIFYICONDATAA* record) {
    const DesktopHost& host = TheDesktopHost();
    // The first form of the record, which every shell understands.
    record->cbSize = NOTIFYICONDATAA_V1_SIZE;
    record->hWnd = host.mainWindow();
    record->uID = TrayIconId;
    record->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record->uCallbackMessage = TrayCallbackMessage;
    record->hIcon = LoadIconA(host.instance(), MAKEINTRESOURCEA(IDI_HUSHCABINET));
    strncpy(record->szTip, host.fullTitle(), 63);
    record->szTip[63] = '\0';
}

bool AddRefused() {
    if (RefusedAdds < 0) {
        char text[16];
        DWORD length = GetEnvironmentVariableA("HC_TEST_REFUSE_TRAY_ADDS", text, sizeof text);
        RefusedAdds = length > 0 && length < sizeof text ? atoi(text) : 0;
    }
    if (RefusedAdds == 0) return false;
    --RefusedAdds;
    return true;
}

bool AddIcon(NOTIFYICONDATAA* record) {
    return !AddRefused() && Shell_NotifyIconA(NIM_ADD, record);
}

// A shell that is not up yet, or is being made anew, refuses the icon: it
// is tried again until it is there, so that the icon never stays missing.
void RetryAddLater() {
    uint32_t retryMs = DefaultRetryMs;
    ReadTestMilliseconds(RetryVariable, &retryMs);
    SetTimer(TheDesktopHost().mainWindow(), TrayRetryTimerId, retryMs, nullptr);
}

}  // namespace

void ShowTrayIcon(bool show) {
    NOTIFYICONDATAA record = {};
    FillRecord(&record);
    if (show) {
        if (TrayIconAdded) return;
        if (AddIcon(&record))
            TrayIconAdded = true;
        else
            RetryAddLater();
        return;
    }
    KillTimer(TheDesktopHost().mainWindow(), TrayRetryTimerId);
    if (TrayIconAdded && Shell_NotifyIconA(NIM_DELETE, &record)) TrayIconAdded = false;
}

void OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != TrayIconId) return;
    OnTrayRightButton(lParam);
    if (lParam != WM_LBUTTONDBLCLK && lParam != WM_RBUTTONDBLCLK) return;
    HWND window = TheDesktopHost().mainWindow();
    if (MainWindowShownNormally(window)) {
        ShowWindow(window, SW_MINIMIZE);
    } else {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
}

UINT TaskbarCreatedMessage() {
    static UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

void OnTaskbarCreated() {
    NOTIFYICONDATAA record = {};
    FillRecord(&record);
    // A new taskbar has no icons; one that still shows ours refuses the add
    // but takes a change to it.
    TrayIconAdded = AddIcon(&record) || Shell_NotifyIconA(NIM_MODIFY, &record);
    if (TrayIconAdded)
        KillTimer(TheDesktopHost().mainWindow(), TrayRetryTimerId);
    else
        RetryAddLater();
    HWND window = TheDesktopHost().mainWindow();
    if (!TrayIconAdded && !IsWindowVisible(window)) ShowWindow(window, SW_SHOWMINNOACTIVE);
}

void OnMainWindowMinimized() {
    const DesktopHost& host = TheDesktopHost();
    if (*host.options.taskbarOnly && TrayIconAdded) ShowWindow(host.mainWindow(), SW_HIDE);
}

void HideMainWindow() {
    HWND window = TheDesktopHost().mainWindow();
    if (MainWindowShownNormally(window)) ShowWindow(window, SW_MINIMIZE);
}

void OnTrayRetryTimer() {
    KillTimer(TheDesktopHost().mainWindow(), TrayRetryTimerId);
    if (!TrayIconAdded) ShowTrayIcon(true);
}
