/*
 * Joins folder and file name inside the caller's buffer; stripping comes first, so the length
 * check counts the folder without its trailing backslash.
 */
#include "app/startuppath.h"
#include <string.h>

const char StartupShortcutName[] = "Hushcabinet.lnk";

void StripTrailingBackslash(char* path) {
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
}

bool CompleteStartupShortcutPath(char* path) {
    StripTrailingBackslash(path);
    // The name has 15 characters, so 243 is the longest folder that fits.
    size_t folder = strlen(path);
    // Folder, one backslash, the name and the terminator.
    if (folder + 1 + strlen(StartupShortcutName) + 1 > StartupPathCapacity) return false;
    path[folder] = '\\';
    strcpy(path + folder + 1, StartupShortcutName);
    return true;
}
