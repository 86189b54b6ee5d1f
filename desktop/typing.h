// Typing an entry's user name and password into the window that asks for
// them, as keystrokes: from the list into the window that was in front
// before the program, and with Ctrl+Alt+A (Ctrl+Alt+Shift+A: the password
// alone) into the window in front, whose title names the entry. The rules
// are in desktop/typingrule.h.
#pragma once
#include <windows.h>

// Once the main window and its menu exist: takes the keys when
// "Global_Hotkey" is on, and sets the check mark of "Type With Ctrl+Alt+A".
void StartTypingHotkey();
// While the main window is destroyed.
void StopTypingHotkey();
// "Type With Ctrl+Alt+A": lets the keys go while they are held; otherwise
// takes them, saying why when another program holds them.
void ToggleTypingHotkey();
// WM_HOTKEY.
void OnTypingHotkey(WPARAM id);
// "Type User Name and Password" and "Type Password": the entry of the
// first selected, else the focused, row. The program steps back (minimized,
// or hidden as a minimize hides it) and the window that was in front
// before it comes back in front to be typed into.
void TypeFromList(bool passwordOnly);
