// Building the startup shortcut's path from the Startup folder's path.
// Portable: no window or shell call is made here.
#pragma once
#include "safe/fileio.h"

// The path is UTF-8, as every path of the program.
const unsigned StartupPathCapacity = PathBufferSize;
extern const char StartupShortcutName[];  // "Hushcabinet.lnk"
extern const char StartupArgument[];      // "/startup", passed by the shortcut

// Removes one trailing backslash, if there is one.
void StripTrailingBackslash(char* path);

// path holds a folder, in a buffer of StartupPathCapacity bytes. Removes one
// trailing backslash and appends "\Hushcabinet.lnk". False, leaving the
// folder without its trailing backslash, when the result would not fit.
bool CompleteStartupShortcutPath(char* path);

// True when the command line's arguments (the program's name not included)
// hold StartupArgument as a word of its own, in any letter case: the start
// the startup shortcut makes, which comes up minimized.
bool HasStartupArgument(const char* arguments);
