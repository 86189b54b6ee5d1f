// Logging out when the program is left alone: after "Idle_Minutes" without
// keyboard or mouse input to it, when the workstation is locked and when the
// machine goes to sleep; and, with "Log Out When Hidden" on, when the main
// window is hidden or minimized. A modal window that holds typed text makes
// the log-out wait, with the list's passwords masked; the other modal
// windows are closed for it. Afterwards the log-in dialog opens once the
// main window is shown.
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
// WM_POWERBROADCAST with PBT_APMSUSPEND: the machine goes to sleep.
void OnSystemSuspend();
// The main window was minimized or hidden.
void OnMainWindowHidden();
// The File menu's "Log Out When Hidden".
void ToggleLogOutWhenHidden();
// The File menu's "Log Out When Idle".
void ToggleLogOutWhenIdle();
// An unattended or hide log-out is due and waits for a dialog of the
// program to close, or is under way.
bool LogOutWaiting();
// The main window was shown or activated: the log-in dialog opens if an
// unattended log-out is waiting for it and the program is in front; while
// another program's window is, the taskbar button flashes instead.
void OnMainWindowShown();
// Log Out from a menu: logs out and empties the clipboard of our copy; with
// a modal dialog open (reachable from the icon's menu) once it has closed.
void LogOutByCommand();
