// The notification icon's menu, loaded from IDR_TRAYMENU each time it opens.
#include <windows.h>
#include "app/application.h"
#include "desktop/traymenu.h"
#include "res/resource.h"
#include "ui/modalwindows.h"

namespace {

// The button-up that ends a double-click opens no menu.
bool afterDoubleClick = false;

void ShowTrayMenu() {
    SafeApplication* app = TheApp();
    HMENU menu = LoadMenuA(app->GetInstance(), MAKEINTRESOURCEA(IDR_TRAYMENU));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    POINT at;
    if (popup && GetCursorPos(&at)) {
        EnableMenuItem(popup, CmdLogOut,
                       MF_BYCOMMAND | (app->LoggedIn() || app->Locked() ? MF_ENABLED : MF_GRAYED));
        // Without the foreground the menu would not close on a click
        // elsewhere. A modal window open over the main window takes it: the
        // main window it disables would come in front of it and take the
        // keys meant for it.
        HWND front = FrontModalWindow();
        SetForegroundWindow(front ? front : app->mainWindow);
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, app->mainWindow, nullptr);
        // Lets the next click after the menu reach its window.
        PostMessageA(app->mainWindow, WM_NULL, 0, 0);
    }
    DestroyMenu(menu);
}

}  // namespace

void OnTrayRightButton(LPARAM mouse) {
    HWND window = TheApp()->mainWindow;
    switch (mouse) {
    case WM_RBUTTONDOWN: afterDoubleClick = false; break;
    case WM_RBUTTONDBLCLK:
        KillTimer(window, TrayMenuTimerId);
        afterDoubleClick = true;
        break;
    case WM_RBUTTONUP:
        if (afterDoubleClick)
            afterDoubleClick = false;
        else
            SetTimer(window, TrayMenuTimerId, GetDoubleClickTime(), nullptr);
        break;
    default: break;
    }
}

void OnTrayMenuTimer() {
    KillTimer(TheApp()->mainWindow, TrayMenuTimerId);
    ShowTrayMenu();
}

void RestoreFromTray() {
    HWND window = TheApp()->mainWindow;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}
