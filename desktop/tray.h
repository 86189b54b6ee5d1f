// The notification-area icon and hiding the main window.
#pragma once
#include <windows.h>

const UINT TrayCallbackMessage = WM_USER + 123;  // 1147
const UINT TrayIconId = 12345;
// While the icon could not be added: the next try.
const UINT_PTR TrayRetryTimerId = 12;

// true adds the icon once, and while the shell refuses it tries again every
// few seconds; false removes it if it was added.
void ShowTrayIcon(bool show);
// The time for another try at adding the icon.
void OnTrayRetryTimer();
// The shell's mouse notification for the icon: a double-click toggles the window.
void OnTrayNotify(WPARAM wParam, LPARAM lParam);
// The registered "TaskbarCreated" message: the shell's taskbar was (re)made.
UINT TaskbarCreatedMessage();
// Adds the icon again; a hidden window whose icon cannot come back is
// shown minimized.
void OnTaskbarCreated();
// After the main window was minimized: with "Reside on Taskbar" on, hide it,
// if the icon is there to bring it back.
void OnMainWindowMinimized();
// The Hide command: minimize the main window if it is shown and not minimized.
void HideMainWindow();
