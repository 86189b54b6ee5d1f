// Copying a user name or a password to the clipboard without showing it,
// and emptying the clipboard again while it still holds that copy: after a
// delay, at log-out, at the idle log-out, at Exit and at the end of the
// session.
#pragma once
#include <windows.h>

const UINT_PTR ClipboardTimerId = 2;

// Reads the delay's test seam; once, before the first copy.
void InitClipboard();
// Copy User Name / Copy Password: the field of the first selected row, or
// of the focused row when none is selected. An empty field copies nothing.
void CopyUserName();
void CopyPassword();
// Empties the clipboard if it still holds the program's last copy; while
// another program holds the clipboard open, tries again until the copy is
// gone.
void ClearOwnClipboard();
// The same at the end of the program: tries for up to 2 seconds, then the
// program ends whatever the clipboard holds.
void ClearOwnClipboardBeforeEnd();
// The delay after a copy has passed.
void OnClipboardTimer();
// WM_DESTROYCLIPBOARD: the clipboard is being emptied, by this program or
// another; our copy is wiped while its memory is still there.
void OnClipboardEmptied();
