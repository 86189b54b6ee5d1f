// Showing changes that others make to the logged-in user's safe: the safe's
// folder is watched, and the safe is also looked at when the main window is
// activated and every 30 seconds (a network folder may not notify). A look
// waits while one of the program's modal dialogs or message boxes is open.
#pragma once
#include <windows.h>

const UINT_PTR SafeCheckTimerId = 5;

// Once the main window exists: the clock of the regular looks.
void StartSafeWatch();
// While the main window is destroyed.
void StopSafeWatch();
// GetMessage for the main loop that also watches the safe's folder while a
// user is logged in: a change there leads to a look shortly after.
BOOL GetMessageWatchingSafe(MSG* message);
void OnSafeCheckTimer();
// The main window was activated.
void OnSafeWindowActivated();
