// The notification icon's menu: "Restore", "Log Out" (grayed while nobody
// is logged in) and "Exit", opened by a right-click on the icon. It opens
// once the double-click time has passed without a second click, so that a
// right double-click keeps toggling the window.
#pragma once
#include <windows.h>

const UINT_PTR TrayMenuTimerId = 4;

// The icon's right-button notifications (WM_RBUTTONDOWN, UP, DBLCLK).
void OnTrayRightButton(LPARAM mouse);
// The double-click time after a right-click has passed: the menu opens.
void OnTrayMenuTimer();
// The menu's "Restore": the main window shown, restored and in front.
void RestoreFromTray();
