// Typing an entry's user name and password into the window that asks for
// them, as keystrokes: from the list into the window the user was in before
// coming to the program, and with Ctrl+Alt+A (Ctrl+Alt+Shift+A: the
// password alone) into the window in front, whose title names the entry.
// The rules are in desktop/typingrule.h.
#pragma once
#include <windows.h>

// Once the main window, its menu and its status bar exist: starts looking
// at the window in front, takes the keys when "Global_Hotkey" is on (a key
// another program holds is named in the status bar), and sets the check
// mark of "Type With Ctrl+Alt+A".
void StartTypingHotkey();
// While the main window is destroyed.
void StopTypingHotkey();
// "Type With Ctrl+Alt+A": lets the keys go while one is held; otherwise
// takes them one by one, naming in the status bar one another program holds.
void ToggleTypingHotkey();
// WM_ACTIVATEAPP: the program became active or was left.
void OnProgramActivation(bool active);
// WM_HOTKEY. While the log-in dialog is open, or a log-out waits for a
// dialog, the typing waits for the log-in; over another dialog of the
// program nothing is typed.
void OnTypingHotkey(WPARAM id);
// After the log-in dialog has closed: the typing that waits for it goes on.
void ResumeTypingAfterLogIn();
// "Type User Name and Password" and "Type Password": the entry of the
// first selected, else the focused, row, into the window that was in front
// when the program became active, and into no other. A window whose title
// does not name the entry is asked about first. The program steps back
// (minimized, or hidden as a minimize hides it) and that window comes back
// in front to be typed into.
void TypeFromList(bool passwordOnly);
