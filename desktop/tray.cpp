// The notification-area icon, its double-click, and hiding the main window
// when it is minimized with "Reside on Taskbar" on. The window is hidden
// only while the icon is there to bring it back; the icon is added again
// when the taskbar is recreated.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include "app/application.h"
#include "desktop/tray.h"
#include "desktop/traymenu.h"
#include "res/resource.h"

namespace {

bool TrayIconAdded = false;
// Adds still to refuse, for tests of a shell that takes no icon: the number
// in HC_TEST_REFUSE_TRAY_ADDS, read once.
int RefusedAdds = -1;

bool MainWindowShownNormally(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window);
}

void FillRecord(NOTIFYICONDATAA* record) {
    SafeApplication* app = TheApp();
    // The first form of the record, which every shell understands.
    record->cbSize = NOTIFYICONDATAA_V1_SIZE;
    record->hWnd = app->mainWindow;
    record->uID = TrayIconId;
    record->uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record->uCallbackMessage = TrayCallbackMessage;
    record->hIcon = LoadIconA(app->GetInstance(), MAKEINTRESOURCEA(IDI_HUSHCABINET));
    strncpy(record->szTip, app->FullTitle(), 63);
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

}  // namespace

void ShowTrayIcon(bool show) {
    NOTIFYICONDATAA record = {};
    FillRecord(&record);
    if (!TrayIconAdded && show) {
        if (AddIcon(&record)) TrayIconAdded = true;
    } else if (TrayIconAdded && !show) {
        if (Shell_NotifyIconA(NIM_DELETE, &record)) TrayIconAdded = false;
    }
}

void OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != TrayIconId) return;
    OnTrayRightButton(lParam);
    if (lParam != WM_LBUTTONDBLCLK && lParam != WM_RBUTTONDBLCLK) return;
    HWND window = TheApp()->mainWindow;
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
    HWND window = TheApp()->mainWindow;
    if (!TrayIconAdded && !IsWindowVisible(window)) ShowWindow(window, SW_SHOWMINNOACTIVE);
}

void OnMainWindowMinimized() {
    SafeApplication* app = TheApp();
    if (app->taskbarOnly && TrayIconAdded) ShowWindow(app->mainWindow, SW_HIDE);
}

void HideMainWindow() {
    HWND window = TheApp()->mainWindow;
    if (MainWindowShownNormally(window)) ShowWindow(window, SW_MINIMIZE);
}
