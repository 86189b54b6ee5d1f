// Building the startup shortcut's path from the Startup folder's path.
// Portable: no window or shell call is made here.
#pragma once

const unsigned StartupPathCapacity = 260;
extern const char StartupShortcutName[];  // "Hushcabinet.lnk"

// Removes one trailing backslash, if there is one.
void StripTrailingBackslash(char* path);

// path holds a folder, in a buffer of StartupPathCapacity bytes. Removes one
// trailing backslash and appends "\Hushcabinet.lnk". False, leaving the
// folder without its trailing backslash, when the result would not fit.
bool CompleteStartupShortcutPath(char* path);
