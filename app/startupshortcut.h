// The "Reside on Taskbar" and "Run at Startup" options and the shortcut in
// the user's Startup folder.
#pragma once
#include <windows.h>

void ToggleTaskbarOnly();
void ToggleRunAtStartup();

// The full path of "Hushcabinet.lnk" in the Startup folder, into 260 bytes;
// false when it would not fit.
bool BuildStartupShortcutPath(char* out);
