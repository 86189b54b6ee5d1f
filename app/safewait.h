// Waiting for the safe without freezing the window. A save or a look may
// wait for another copy's lock or for a file another program holds; while it
// does, the window keeps painting and answering, the status bar says
// "Waiting for the safe...", and every command that would change the entries
// or open a window waits its turn: it is carried out once the wait is over.
//
// The wait re-enters: once StartSafeWaits ran, the pause of the safe code
// (safe/shareio.h) runs the message loop, so the window procedure, timers
// and posted messages run inside a save, a look, a log-in or a log-out
// (SafeApplication::CommitSafe and its callers). A handler that could start
// a second save or look asks DeferWhileSafeWaits first; code that calls a
// save must expect any message to have been handled when it returns.
#pragma once
#include <windows.h>

const UINT_PTR SafeWaitTimerId = 7;

// Once the main window exists: the waits of the safe code go through the
// message loop from now on, translating these accelerators.
void StartSafeWaits(HACCEL accelerators);
// True while a save or a look of the safe is waiting.
bool SafeWaitUnderWay();
// While a wait is under way: keeps the message to be posted again to window
// once it is over, and returns true; otherwise false, and nothing is kept.
bool DeferWhileSafeWaits(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnSafeWaitTimer();
// Exit, the close box or Log Out deferred while a strong key was derived
// gave that derivation up; once they have been carried out (the user may
// have stayed), derivations are waited for again.
void ForgetLeaveAsked();
