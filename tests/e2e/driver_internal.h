// Helpers that several of the driver's files share; tests call the public
// headers (driver.h) instead.
#pragma once
#include <windows.h>
#include <string>

// SendWithTimeout's answer; 0 when the send failed.
LRESULT SendOrZero(HWND window, UINT message, WPARAM w, LPARAM l);
// The process that owns the window.
DWORD WindowProcessId(HWND window);
// Creates dir with the folders above it that are missing.
bool MakeDirectories(const std::string& dir);
// Mouse clicks inside area (client coordinates of window); the list view's
// clicks use them. They share the record of the last click with the other
// mouse input, so that no two clicks pair into a double-click by chance.
bool ClickInWindow(HWND window, RECT area, int clicks, bool ctrl);
bool ClickSeenBy(HWND window, RECT area);
