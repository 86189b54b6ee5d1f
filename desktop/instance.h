// One running copy per desktop session. A named mutex decides which start
// runs; a later start hands over to the running copy's main window.
#pragma once
#include <windows.h>

// True when this process is the one to run (it then holds the mutex until
// it ends). Otherwise another copy runs: its main window, found by class
// (waited for while that copy is still starting), has been asked to show
// itself, and this process should end. A mutex that can be neither created
// nor opened counts as another copy: its window is asked when there is one,
// else a message says so.
bool ClaimSingleInstance(const char* className);

// The registered message a later start posts to the running main window:
// restore and come to the front. Handled once that window's loop runs, so
// never before it has been shown for the first time.
UINT RestoreRequestMessage();
