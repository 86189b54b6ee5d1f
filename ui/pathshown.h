// Texts that may name a path, shown as they are. A path is UTF-8 inside the
// program; the program's other texts are ASCII or the code page's. A text
// that is UTF-8 beyond ASCII goes to the window through the wide calls, so
// that a folder named outside the code page shows as it is; any other text
// goes through the code page's calls exactly as before.
#pragma once
#include <windows.h>

int MessageBoxNamingPath(HWND owner, const char* text, const char* caption, UINT flags);
bool SetWindowTextNamingPath(HWND window, const char* text);
// One part of a status bar.
void SetStatusTextNamingPath(HWND bar, int part, const char* text);
