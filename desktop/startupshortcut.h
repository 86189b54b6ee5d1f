// The "Reside on Taskbar" and "Run at Startup" options and the shortcut in
// the user's Startup folder.
#pragma once
#include <windows.h>

void ToggleTaskbarOnly();
// Makes the shortcut (starting the program with StartupArgument) or deletes
// it; the option and its check mark change only when that worked, and
// otherwise an "ERROR" message says so.
void ToggleRunAtStartup();

// The full path of "Hushcabinet.lnk" in the Startup folder, into 260 bytes;
// false when it would not fit.
bool BuildStartupShortcutPath(char* out);
