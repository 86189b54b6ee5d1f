// The program's modal windows: the dialogs and message boxes that disable
// their owner while they run. A dialog whose edits hold what the user typed
// marks itself, so that nothing ever closes it on the user's behalf.
#pragma once
#include <windows.h>

// DialogBoxParamA with the program's instance, leaving owner enabled or
// disabled as it was before: Wine's EndDialog enables the owner whatever it
// was, which would let a dialog under another open one be used again.
INT_PTR RunModalDialog(int resource, HWND owner, DLGPROC proc, LPARAM parameter);
// The same as a Unicode window, whose edits keep what was typed as typed
// rather than as the code page's nearest characters.
INT_PTR RunModalDialogW(int resource, HWND owner, DLGPROC proc, LPARAM parameter);

// At WM_INITDIALOG of a dialog that holds typed text; taken away again at
// its WM_DESTROY.
void MarkHoldsTyping(HWND dialog);
void UnmarkHoldsTyping(HWND dialog);

// True while any modal window of the program is open.
bool ModalWindowOpen();
// The modal window that takes the input now (the innermost one), or null.
HWND FrontModalWindow();
// Brings FrontModalWindow to the front, restoring the main window first
// when it is minimized or hidden; false when no modal window is open.
bool BringModalWindowToFront();
// Asks every modal window that holds nothing typed to close, as its Cancel
// would (a question as No, a message as OK); the closing happens once the
// messages are handled. True when a window holding typed text stays open.
bool CloseModalWindowsHoldingNothingTyped();
