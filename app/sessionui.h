// What the log-in state and the entry operations need of the user interface.
// The program fills it with the main window's list view, menu and message
// boxes; tests fill it with their own recording functions.
#pragma once
#include <stdint.h>
#include "safe/stringlist.h"

struct HWND__;
typedef HWND__* HWND;

struct SessionUi {
    bool (*refreshList)();
    void (*setCommandEnabled)(int command, bool enabled);
    int (*rowCount)();
    int (*selectedCount)();
    bool (*rowSelected)(int row);
    bool (*rowEntryIndex)(int row, uint32_t* index);  // the row's item data
    // A Yes/No question with the warning icon and No as the default button;
    // true on Yes.
    bool (*askYesNo)(HWND owner, const char* text, const char* caption);
    // One OK button and the error icon.
    void (*showError)(HWND owner, const char* text, const char* caption);
    HWND (*mainWindow)();
    // Rebuilds the rows as refreshList does, keeping the sort and, where
    // their entries are still there, the selected and focused rows and the
    // scroll position; previous holds the entries the rows were made from.
    // May be null: refreshList serves then.
    bool (*reloadList)(const StringList& previous);
    // The Undo and Redo items, each named for what it would take back
    // ("Undo Delete of Bank", "Redo Edit of Mail"), or null when there is
    // nothing: the item is then grayed. May be null.
    void (*showUndoRedo)(const char* undoItem, const char* redoItem);
    // The list was just rebuilt with changes made elsewhere, found by a look
    // at the safe or by a save. May be null.
    void (*showUpdatedElsewhere)();
    // The number of the user's changes that no save has written yet, for
    // the status bar; 0 when all are saved. May be null.
    void (*showUnsavedCount)(uint32_t count);
    // A look at the safe is wanted shortly (a refusal to time). May be null.
    void (*lookAgainSoon)();
    // Asks for the master password of name again over owner, into pass
    // (capacity bytes); false when the user declines. May be null: declined.
    bool (*askMasterPassword)(HWND owner, const char* name, char* pass, uint32_t capacity);
    // One OK button and the information icon: a fact, not a failure. May be
    // null: showError serves then.
    void (*showInfo)(HWND owner, const char* text, const char* caption);
    // A note in the status bar until the next change or log-out. May be null.
    void (*showNote)(const char* text);
    // A note about the safe's files in the status bar (a backup kept, a
    // conflict copy merged), after the note of an update when one is shown,
    // until the next change or log-out. May be null.
    void (*showSafeNote)(const char* text);
    // One change of the entries shown on its own rows, as the application's
    // ShowAddedEntry, ShowReplacedEntry and ShowRemovedEntries; false when
    // the list could not follow. May be null: refreshList serves then.
    bool (*entryAdded)(uint32_t index);
    bool (*entryReplaced)(uint32_t index);
    bool (*entriesRemoved)(const bool* removed, uint32_t count);
    // The logged-in safe's format (strong key or 1.0 key) in the menu and
    // the status bar; nothing shown while nobody is logged in. May be null.
    void (*showKeyFormat)(bool loggedIn, bool strong);
    // Whether this machine recorded that user's safe as strong at an earlier
    // log-in, and the record made or taken back. May be null: nothing is
    // recorded beyond this run.
    bool (*strongRecorded)(const char* user);
    void (*recordStrong)(const char* user, bool strong);
    // The user works in another program's window now, so a question the
    // program would ask by itself waits for them to come back (the taskbar
    // button flashes meanwhile). May be null: never.
    bool (*userElsewhere)();
    // The item that takes back the last merge, named for it ("Undo Merge of
    // alice (conflicted copy).SAFE"), or null when there is none to take
    // back. May be null.
    void (*showUndoMerge)(const char* item);
    // The folder where this desk keeps its own files of the program, not
    // beside any safe, made when missing, into out (capacity bytes, ending
    // with the separator). May be null, or false: nothing is kept there.
    bool (*deskFolder)(char* out, uint32_t capacity);
};

// The list rebuilt after the entries changed from previous, keeping what
// the user had selected where it is still there (refreshList when the ui
// has no reloadList).
void RebuildKeepingView(const SessionUi* ui, const StringList& previous);

extern const char SaveFailedText[];  // "The safe could not be saved.\r\n..."
