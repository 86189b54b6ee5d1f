// What the user interface needs of the program around it: the main window's
// handles, the log-in state and its entries, the operations on them, the
// main window's menu and status bar, and the wait for the safe. The program
// sets its table once, before the first window of ui/ opens; every function
// of the table is there (none is null).
#pragma once
#include <windows.h>
#include <stdint.h>
#include "safe/sharedsafe.h"
#include "safe/stringlist.h"

struct EntryFields;  // safe/entryfields.h

struct UiHost {
    // The module whose resources the dialogs and menus are made from.
    HINSTANCE (*instance)();
    // The main window, which holds the menu and carries out its commands,
    // and the list view of the entries; null while there is none.
    HWND (*mainWindow)();
    HWND (*listView)();

    // The log-in state. Locked: nobody is logged in while the entries wait
    // for the same user's master password. The user name is the logged-in
    // user's, else the last one's ("" for none).
    bool (*loggedIn)();
    bool (*locked)();
    const char* (*userName)();
    // The logged-in safe is written in the strong format.
    bool (*strongKey)();
    // Its entries hold all five shown fields and any character (a strong
    // safe); otherwise three fields of what the code page holds.
    bool (*fullEntries)();

    // The entries the rows are made from (item data: the index of an entry).
    const StringList* (*entries)();
    // Into three buffers of FieldBufferSize bytes, each field whole; false
    // when there is no such entry.
    bool (*entryFields)(uint32_t index, char* description, char* user, char* pass);
    // The changes of the entries, each saved and shown; false when nothing
    // was changed.
    bool (*addEntry)(const char* description, const char* user, const char* pass);
    bool (*addEntries)(const StringList& added);  // as one change
    bool (*replaceEntry)(uint32_t index, const char* description, const char* user, const char* pass);
    // The same on the five shown fields (UTF-8; a 1.0 safe keeps the first
    // three): false when there is no such entry or nothing was changed.
    bool (*readEntry)(uint32_t index, EntryFields* fields);
    bool (*addEntryFields)(const EntryFields& fields);
    bool (*replaceEntryFields)(uint32_t index, const EntryFields& fields);
    // The entries of the rows acted on, after the question over owner.
    void (*deleteSelectedEntries)(HWND owner);
    // The entry the last add or edit left, to be focused.
    uint32_t (*lastChangedEntry)();

    // The accounts; each shows its own refusals. why, when not null,
    // receives how the load of the safe ended.
    bool (*logIn)(const char* name, const char* pass, SharedLoadResult* why);
    // Creates the user or, while one is logged in, changes the master
    // password; true when that user is logged in with it.
    bool (*setPassword)(HWND owner, const char* name, const char* pass);
    // The logged-in safe written again in the strong or the 1.0 format,
    // after pass was checked; true when it is now in that format.
    bool (*setStrongKey)(HWND owner, bool strong, const char* pass);

    // How the rows are shown: the sort mode (ui/entrysort.h), kept with the
    // settings, and whether selected rows show their passwords.
    int32_t (*sortMode)();
    void (*setSortMode)(int32_t mode);
    bool (*showSelectedPasswords)();

    // An item of the main window's menu, by command identifier: enabled, or
    // disabled and grayed.
    void (*setCommandEnabled)(int command, bool enabled);
    // The rows changed: the status bar's count follows.
    void (*rowsChanged)();
    // A note in the status bar until the next change or log-out.
    void (*showNote)(const char* text);
    // While a save or a look waits for the safe: the message is kept to be
    // posted to window once the wait is over, and true returned; otherwise
    // false, and nothing is kept.
    bool (*deferWhileSafeWaits)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The program's table, kept (not copied) for the rest of the run.
void SetUiHost(const UiHost* host);
// Inside ui/: the table set.
const UiHost* TheUiHost();
