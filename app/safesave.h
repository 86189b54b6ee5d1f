// What the save of the entries (app/safesave.cpp) shares with the look, the
// copies of the safe and the log-in: the list shown again after the safe
// was found changed elsewhere, and the message of a save that failed.
#pragma once
#include "app/sessionui.h"
#include "safe/sharedsafe.h"
#include "safe/stringlist.h"

// The list rebuilt from previous keeping its view, and the status bar told
// that the safe was changed elsewhere.
void ShowListFromElsewhere(const SessionUi* ui, const StringList& previous);
// "The safe could not be saved..." over owner, or the message of a safe
// that no longer opens with the master password.
// With classic, the entries a 1.0 save could not write: a character the
// code page cannot keep is named, with its field and entry.
void ReportSaveFailure(const SessionUi* ui, HWND owner, CommitResult result = CommitFailed,
                       const StringList* classic = nullptr);
