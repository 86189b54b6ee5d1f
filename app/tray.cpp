// The notification-area icon, its double-click, and hiding the main window
// when it is minimized with "Reside on Taskbar" on.
#include <windows.h>
#include <shellapi.h>
#include <string.h>
#include "app/application.h"
#include "app/tray.h"
#include "app/traymenu.h"
#include "res/resource.h"

namespace {

// Changes only after the shell has accepted the add or delete, so repeated calls do nothing and a
// refused one can be tried again.
bool TrayIconAdded = false;

// A minimized window still counts as visible to Windows, hence the second test.
bool MainWindowShownNormally(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window);
}

}  // namespace

void ShowTrayIcon(bool show) {
    SafeApplication* app = TheApp();
    NOTIFYICONDATAA record = {};
    // The first form of the record, which every shell understands.
    record.cbSize = NOTIFYICONDATAA_V1_SIZE;
    // The shell knows an icon by its window and ID together, so the delete must pass the same pair
    // as the add.
    record.hWnd = app->mainWindow;
    record.uID = TrayIconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = TrayCallbackMessage;
    record.hIcon = LoadIconA(app->GetInstance(), MAKEINTRESOURCEA(IDI_HUSHCABINET));
    // strncpy adds no terminator when the title has 63 characters or more, so the last byte is set
    // by hand.
    strncpy(record.szTip, app->FullTitle(), 63);
    record.szTip[63] = '\0';

    if (!TrayIconAdded && show) {
        if (Shell_NotifyIconA(NIM_ADD, &record)) TrayIconAdded = true;
    } else if (TrayIconAdded && !show) {
        if (Shell_NotifyIconA(NIM_DELETE, &record)) TrayIconAdded = false;
    }
}

// wParam is the icon's ID and lParam the mouse message. OnTrayRightButton sees each message first;
// a double-click of either button then toggles the window.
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

void OnMainWindowMinimized() {
    SafeApplication* app = TheApp();
    // A hidden window has no taskbar button.
    if (app->taskbarOnly) ShowWindow(app->mainWindow, SW_HIDE);
}

void HideMainWindow() {
    HWND window = TheApp()->mainWindow;
    if (MainWindowShownNormally(window)) ShowWindow(window, SW_MINIMIZE);
}
