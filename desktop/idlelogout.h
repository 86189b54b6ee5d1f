// Logging out when the program is left alone: after "Idle_Minutes" without
// keyboard or mouse input to it, and when the workstation is locked. The
// log-out waits while a modal dialog or message box of the program is open;
// afterwards the log-in dialog opens once the main window is shown.
#pragma once
#include <windows.h>

const UINT_PTR IdleTimerId = 3;

// Once the main window and its menu exist: the input hook, the session
// notifications, the clock and the check mark of "Log Out When Idle".
void StartIdleWatch();
// While the main window is destroyed.
void StopIdleWatch();
void OnIdleTimer();
// WM_WTSSESSION_CHANGE: a lock logs out.
void OnSessionChange(WPARAM event);
// The File menu's "Log Out When Idle".
void ToggleLogOutWhenIdle();
// The main window was shown or activated: the log-in dialog opens if an
// unattended log-out is waiting for it.
void OnMainWindowShown();
// A modal dialog or message box of the program is open.
bool ModalWindowOpen();
// Log Out from a menu: logs out and empties the clipboard of our copy; with
// a modal dialog open (reachable from the icon's menu) once it has closed.
void LogOutByCommand();
