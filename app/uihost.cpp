// The user interface's view of the program: the application object, the
// main window's menu and status bar, and the wait for the safe.
#include <windows.h>
#include "app/application.h"
#include "app/menustate.h"
#include "app/safewait.h"
#include "app/shell.h"
#include "app/statusbar.h"
#include "ui/uihost.h"

namespace {

// Plain functions that pass each call on to the one application object, gathered in a table of
// function pointers through which the user interface reaches the program. They keep nothing
// themselves: TheApp() is asked anew at each call, so the answers follow log-in, log-out and
// changes to the entries.
HINSTANCE ProgramInstance() {
    return TheApp()->GetInstance();
}

HWND MainWindow() {
    return TheApp()->mainWindow;
}

HWND ListView() {
    return TheApp()->listView;
}

bool LoggedIn() {
    return TheApp()->LoggedIn();
}

bool Locked() {
    return TheApp()->Locked();
}

const char* UserName() {
    return TheApp()->userName;
}

bool StrongKey() {
    return TheApp()->shared.format.strong;
}

bool FullEntries() {
    return TheApp()->FullEntries();
}

// The live list, not a copy: undo and redo exchange its contents, so an item taken from it should
// not be held across a change.
const StringList* Entries() {
    return &TheApp()->entries;
}

bool FieldsOfEntry(uint32_t index, char* description, char* user, char* pass) {
    return TheApp()->GetEntryFields(index, description, user, pass);
}

bool AddEntry(const char* description, const char* user, const char* pass) {
    return TheApp()->AddEntry(description, user, pass);
}

bool AddEntries(const StringList& added) {
    return TheApp()->AddEntries(added);
}

bool ReplaceEntry(uint32_t index, const char* description, const char* user, const char* pass) {
    return TheApp()->ReplaceEntry(index, description, user, pass);
}

// The whole-record counterpart of FieldsOfEntry, which hands out three texts; separate names let
// each overload have its own slot in the table.
bool ReadEntry(uint32_t index, EntryFields* fields) {
    return TheApp()->GetEntryFields(index, fields);
}

bool AddEntryFields(const EntryFields& fields) {
    return TheApp()->AddEntry(fields);
}

bool ReplaceEntryFields(uint32_t index, const EntryFields& fields) {
    return TheApp()->ReplaceEntry(index, fields);
}

void DeleteSelectedEntries(HWND owner) {
    TheApp()->DeleteSelectedEntries(owner);
}

uint32_t LastChangedEntry() {
    return TheApp()->lastChangedEntry;
}

bool LogIn(const char* name, const char* pass, SharedLoadResult* why) {
    return TheApp()->LogIn(name, pass, why);
}

bool SetPassword(HWND owner, const char* name, const char* pass) {
    return TheApp()->SetPassword(owner, name, pass);
}

// True also when the safe already has the chosen format; false when nobody is logged in, the
// password is wrong, or the change is refused or not saved.
bool SetStrongKey(HWND owner, bool strong, const char* pass) {
    return TheApp()->SetStrongKey(owner, strong, pass);
}

int32_t SortMode() {
    return TheApp()->sortMode;
}

void SetSortMode(int32_t mode) {
    TheApp()->sortMode = mode;
}

bool ShowSelectedPasswords() {
    return TheApp()->showSelectedPasswords != 0;
}

}  // namespace

// Filled by position, so the order must match the members of UiHost. Neighbours of the same type,
// such as LoggedIn and Locked, would compile if swapped and give wrong answers. The last four are
// not wrappers from above but functions used directly.
const UiHost ProgramUiHost = {
    ProgramInstance, MainWindow, ListView, LoggedIn, Locked, UserName, StrongKey, FullEntries,
    Entries, FieldsOfEntry, AddEntry, AddEntries, ReplaceEntry, ReadEntry, AddEntryFields,
    ReplaceEntryFields, DeleteSelectedEntries, LastChangedEntry,
    LogIn, SetPassword, SetStrongKey, SortMode, SetSortMode, ShowSelectedPasswords,
    SetCommandEnabled, StatusSessionChanged, ShowStatusNote, DeferWhileSafeWaits,
};
