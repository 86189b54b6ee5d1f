// The main window's status bar: who is logged in, how many entries there
// are, the clipboard's countdown after a copy, and the note that changes
// made elsewhere were loaded. Every call does nothing while there is no bar
// (before it is made, and in windows that have none).
#pragma once
#include <windows.h>
#include "app/statustext.h"

const UINT_PTR StatusTimerId = 6;

// The bar along the bottom of mainWindow, with a size grip, as its child
// IDC_STATUSBAR; null when it cannot be made.
HWND CreateStatusBar(HWND mainWindow);
// After the main window's size changed: the bar along its bottom edge and
// its parts fitted to their texts. The bar's height, 0 when there is none.
int LayoutStatusBar();

// The log-in state or the entries changed. The texts follow once the
// operation under way has finished (posted to the main window), so that a
// log-in is shown with its name and its count.
void StatusSessionChanged();
// The posted update (StatusUpdateMessage) arrived.
void OnStatusUpdate();
UINT StatusUpdateMessage();

// A field was put on the clipboard, to be emptied delayMs from now: the
// countdown runs each second until ShowClipboardCleared or
// ClearClipboardStatus, or until stillOnClipboard (when not null) says that
// another program put something newer there.
void ShowClipboardCopied(CopiedField field, uint32_t delayMs, bool (*stillOnClipboard)());
// The program emptied the clipboard of its copy: "Clipboard cleared".
void ShowClipboardCleared();
// Another program's text replaced the copy: the clipboard's part is empty.
void ClearClipboardStatus();
void OnStatusTimer();

// Changes made elsewhere were loaded: "Updated with changes made elsewhere
// at HH:MM", local time now, until the next change or log-out. Call once
// the reloaded entries are in the list (after RefreshList), so that the
// list's rebuild does not count as the next change.
void ShowUpdatedElsewhere();
// A note in the same place, on the same terms: until the next change or
// log-out.
void ShowStatusNote(const char* text);

// A note that no change or log-out wipes: it replaces the note shown, and
// later shows in the note's place while there is no other note, until
// replaced ("" for none).
void ShowStandingNote(const char* text);

// The last part also tells about the safe, before any note: "Waiting for
// the safe..." while a save or a look waits, else "N changes not saved"
// while changes wait to be saved, and once, that the safe's folder refuses
// writing so that it is used without its lock.
void ShowSafeWaiting(bool waiting);
// "Opening the safe..." while a strong key is derived, before the other notes.
void ShowSafeOpening(bool opening);
void ShowUnsavedChanges(uint32_t count);
// A note about the safe's files (a backup kept, a conflict copy merged):
// after the notes shown since the last change, in the same part, until the
// next change or log-out.
void ShowSafeNote(const char* text);
