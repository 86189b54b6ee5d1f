// The user interface: the list pane with the entry list, the account
// dialogs, the entry editor and the Find dialog. What the application shell
// may call. What it needs of the program comes through ui/uihost.h.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "safe/stringlist.h"

// Dialog procedure of the modeless list pane (dialog 108). Its
// WM_INITDIALOG stores the pane's handle in the parent's GWLP_USERDATA.
INT_PTR CALLBACK ListPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);

// A left-aligned report column; false when the control refuses it.
bool InsertListColumn(HWND listView, int column, const char* header, int width);

// One row per entry, item data = entry index, the first columnCount fields
// as cell texts, the password column already masked (new rows are not
// selected). False when an entry cannot be split or the control refuses a
// row; rows so far stay.
bool FillListView(const StringList& entries, HWND listView, int columnCount);

// The rows of the entry list (ui/entrylist.cpp), on the list view and the
// entries of the program (TheUiHost). RefreshRows makes every row again,
// sorted by the sort mode (brought into 0..5 first), with no row selected;
// false when a row was refused.
bool RefreshRows();
// RefreshRows keeping the selected and the focused entries (by their text,
// where they are still there) and the scroll position; previous holds the
// entries the rows were made from.
bool ReloadRows(const StringList& previous);
// One change of the entries shown on its own rows, the other rows left as
// they are: the entry appended at index, the entry at index with its new
// text, or the entries whose flag in removed (count flags, by their index
// before the removal) was set. No row is selected afterwards. False when the
// list could not follow: it is to be rebuilt then.
bool ShowAddedRow(uint32_t index);
bool ShowReplacedRow(uint32_t index);
bool ShowRemovedRows(const bool* removed, uint32_t count);
// The sort mode after a click on column (NextSortMode; -1 keeps it), the
// rows sorted by it and the arrow on its header; the list's answer.
int SortRowsByColumn(int column);
// Every row's password cell masked, or shown for a selected row while the
// program shows selected passwords.
void MaskRowPasswords();
void SelectEveryRow();

// The row's item data, the index of its entry; false when unreadable.
bool RowItemData(HWND listView, int row, LPARAM* data);

// Sets the state bits of mask (LVIS_SELECTED, LVIS_FOCUSED) of the row to
// those of state.
void SetRowState(HWND listView, int row, UINT state, UINT mask);
// The row under a point in the list's client coordinates, or -1.
int RowAtPoint(HWND listView, POINT client);

// The entry the copy and type commands act on: the row menu's row, else the first selected row's,
// else the focused row's; false when there is no such row.
bool CurrentRowEntry(HWND listView, uint32_t* index);

// Log-in dialog (113) over owner; false at once while a user is logged in.
// True when the dialog ended with IDOK. While one is open already, that one
// comes to the front instead (false).
bool OpenLoginDialog(HWND owner);
bool LogInDialogOpen();

// The log-in dialog (113) over owner for the logged-in user again, after
// the safe was changed elsewhere with another master password: the name is
// fixed and "I am a new user" is not offered. True with what was typed in
// pass (capacity bytes) on OK; the caller tries it.
bool AskMasterPasswordAgain(HWND owner, const char* name, char* pass, uint32_t capacity);

// New-user / set-password dialog (112) over owner; true on IDOK, which it
// ends with only once a user is logged in. A new user's name edit starts
// with name (when not null).
bool OpenNewPasswordDialog(HWND owner, const char* name = nullptr);
// Passwords > Strong Key: asks whether to turn the logged-in safe's strong
// key on (or off, when it is on), with the master password once more, and
// has the safe written again in that format (ui/strongkeydialog.cpp).
void OpenStrongKeyDialog(HWND owner);

// A name that can name a safe (IsUsableUserName: letters and digits, not
// empty, no reserved device name); otherwise shows "Invalid User Name" over
// owner and returns false.
bool IsValidUserName(HWND owner, const char* name);

// The row menu (IDR_ROWMENU) over the list, owned by the main window so
// that its commands go through the main window's dispatch. where is the
// WM_CONTEXTMENU point: screen coordinates, or -1 from the keyboard, which
// opens it at the focused row (else the list's top left corner). Opened at
// a row under the mouse, its commands act on that row (see RowActedOn).
void OpenRowMenu(HWND listView, LPARAM where);
// True while the row menu is open: a look at the safe waits, so that the
// rows stay those the menu was opened over.
bool RowMenuOpen();

// While masked is true every row's password cell shows the mask, selected
// or not; false shows the selected rows' passwords again.
void MaskEveryPassword(bool masked);

// Makes the row of the entry at index the focused row and scrolls it into
// view, without selecting it.
void FocusEntryRow(uint32_t index);

// The rows a command acts on. Normally the selection; while a command from
// the row menu of a right-clicked row runs (SetRowMenuRow), that row, or
// the whole selection when that row is in it.
void SetRowMenuRow(int row);  // -1 when the command is done
bool RowActedOn(HWND listView, int row);
int RowsActedOnCount(HWND listView);
// The row a one-row command acts on: the row menu's row, else the first
// selected row, else (when asked) the focused one; -1 when none.
int CurrentRow(HWND listView, bool focusedWhenNoneSelected);

// File > Import...: a CSV file chosen in the open-file dialog, what its rows
// would do shown first (added, skipped, refused with their lines), and OK
// adds them as one change. File > Export...: after the warning that the file
// holds every password unencrypted, the entries as CSV in UTF-8 to the file
// chosen in the save-file dialog, replaced in one step.
void ImportFromCsv(HWND owner);
void ExportToCsv(HWND owner);

// Delete Entry(s): the question, the deletion, and afterwards the focus on
// the row that followed the deleted ones (else the new last row).
void DeleteSelectedRows(HWND owner);

// Entry editor (114) over owner: a new entry when add, else the first
// selected row's entry. True when it ended with OK and the entry was
// handed on to AddEntry or ReplaceEntry.
bool OpenEntryDialog(HWND owner, bool add);
// The entry editor over owner for the entry behind the list's row, selected
// or not; the same result.
bool OpenEntryDialogForRow(HWND owner, int row);

// Passwords > Open Web Address: the web address of the first selected row
// (else the focused one) in the default browser, when it is an http: or
// https: address; anything else is refused with a message over owner that
// says why. True when it was handed to the browser.
bool OpenCurrentWebAddress(HWND owner);

// Find dialog (115) over owner, while a user is logged in: Find Next
// selects alone, focuses and shows the next row after the focused one whose
// description, user name, web address or notes hold the text (any letter case), wrapping at
// the end, and closes the dialog; with no such row it shows
// `Cannot find "TEXT"` and stays open. True when a row was found.
bool OpenFindDialog(HWND owner);

// F3: the last Find Next again, with no dialog (the message, when nothing
// matches, over owner); the Find dialog when nothing was looked for yet.
bool FindNextEntry(HWND owner);

// The chooser (119) over owner with this caption: a row for each of the
// count entries at indices (description and user name), the row at
// position selected selected (none when selected >= count). True when one
// was chosen (OK, Enter or a double-click on a selected row), with its
// index in chosen; false on Cancel or Esc.
bool ChooseEntry(HWND owner, const wchar_t* caption, const uint32_t* indices, uint32_t count,
                 uint32_t selected, uint32_t* chosen);
