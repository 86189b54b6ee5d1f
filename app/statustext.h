// The texts of the main window's status bar and the arithmetic of the
// clipboard's countdown, built without any window.
#pragma once
#include <stdint.h>

// Room for the longest text with its terminator: a note that names a file
// by its whole path.
const uint32_t StatusTextCapacity = 320;

enum CopiedField { CopiedUserName, CopiedPassword };

extern const char ClipboardClearedText[];  // "Clipboard cleared"

// "Logged in as NAME", or "Nobody is logged in".
void LogInStatusText(bool loggedIn, const char* name, char* out, uint32_t capacity);
// "1 entry", "N entries"; empty while nobody is logged in.
void EntryCountText(bool loggedIn, uint32_t count, char* out, uint32_t capacity);
// "User name copied, cleared in N s" or "Password copied, cleared in N s".
void CopiedText(CopiedField field, uint32_t seconds, char* out, uint32_t capacity);
// "Strong key" or "1.0 key", the format of the logged-in safe; empty while
// nobody is logged in.
const char* KeyFormatText(bool loggedIn, bool strong);
// "Updated with changes made elsewhere at HH:MM", 24-hour clock.
void UpdatedElsewhereText(int hour, int minute, char* out, uint32_t capacity);
// "Master password changed", and when backups could not be written again
// under it, "Master password changed; N backups kept the old one".
void PasswordChangedText(uint32_t backupsLeft, char* out, uint32_t capacity);
// "N backups not written with the strong key: NAMES": those that turning
// the strong key on could not write again.
// "Strong key raised to N MiB and P passes" (KiB when not whole MiB, "1
// pass"): a safe found with cheaper
// costs, written at the floor.
void StrongCostsRaisedText(uint32_t memoryKiB, uint32_t passes, char* out, uint32_t capacity);
void WeakBackupsText(uint32_t count, const char* names, char* out, uint32_t capacity);

// While a save or a look waits for another copy's lock or a file another
// program holds: "Waiting for the safe" and an ellipsis (one ANSI byte).
extern const char WaitingForSafeText[];
extern const char OpeningSafeText[];  // "Opening the safe..." while a key is derived
// The lock beside the safe could not be had: its folder refuses writing.
extern const char LockUnwritableText[];
// "1 change not saved", "N changes not saved".
void UnsavedChangesText(uint32_t count, char* out, uint32_t capacity);

// The whole seconds shown while msLeft remain before the clipboard is
// emptied: rounded up, and never below 1 while the clear is still to come.
uint32_t CountdownSeconds(uint32_t msLeft);
// Milliseconds from now until the number shown changes; 0 once nothing is
// left to count.
uint32_t MsUntilCountdownChanges(uint32_t msLeft);
