// Edit controls that hold a secret (a password, or any field of an entry)
// and leave no copy of it behind in the program's memory. An edit control
// copies its text on the way in and out, into buffers it frees without
// wiping: when its buffer grows, when text is set or deleted as a whole and
// when it keeps text for Undo. These functions move text only a character
// at a time, keep the buffers from growing, and overwrite the control's
// own buffers before it is destroyed.
#pragma once
#include <windows.h>

// At WM_INITDIALOG, before any text: the edit's buffers are grown once to
// the longest field, so that typing never moves them.
void PrepareSecretEdit(HWND dialog, int control);
// The same for an edit that holds up to longest characters (the notes).
void PrepareSecretEditFor(HWND dialog, int control, int longest);
// The edit's text replaced by text (UTF-8, LF line breaks), one character
// at a time.
void SetSecretEditText(HWND dialog, int control, const char* text);
// At WM_DESTROY of the dialog: overwrites all the edit has held, its text
// and its Undo buffer, and leaves it empty.
void WipeSecretEdit(HWND dialog, int control);
void WipeSecretEditFor(HWND dialog, int control, int longest);
