// The list's context menu (IDR_ROWMENU): opened by a right-click, Shift+F10
// or the context-menu key, with each item enabled or grayed as the item of
// the same command in the main window's menu is.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "res/resource.h"
#include "res/captions.h"
#include "safe/safefile.h"
#include "safe/entryfields.h"
#include "safe/securezero.h"
#include "safe/stringlist.h"
#include "ui/pathshown.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

bool menuOpen = false;

// Every item follows the main menu, so a command offered here is exactly
// one the main window would carry out now.
void CopyMainMenuStates(HMENU popup) {
    HMENU mainMenu = GetMenu(TheUiHost()->mainWindow());
    int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        UINT command = GetMenuItemID(popup, i);
        if (command == (UINT)-1 || command == 0) continue;  // submenu or separator
        UINT state = GetMenuState(mainMenu, command, MF_BYCOMMAND);
        bool grayed = state != (UINT)-1 && (state & (MF_GRAYED | MF_DISABLED)) != 0;
        EnableMenuItem(popup, command, MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
    }
}

// Where the keyboard opens the menu: below the start of the focused row,
// else of the first selected one, else at the list's top left corner.
POINT KeyboardMenuPoint(HWND listView) {
    POINT at = {0, 0};
    int row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    if (row < 0) row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    RECT bounds;
    bounds.left = LVIR_LABEL;
    if (row >= 0 && SendMessageA(listView, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&bounds)) {
        at.x = bounds.left;
        at.y = bounds.bottom;
    }
    ClientToScreen(listView, &at);
    return at;
}

// The row under a screen point, or -1.
int RowAt(HWND listView, POINT screen) {
    return ScreenToClient(listView, &screen) ? RowAtPoint(listView, screen) : -1;
}

const UINT MenuFlags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON;

// A menu is tracked with the looks at the safe held back, so that the rows
// stay what the user saw when choosing.
UINT TrackMenu(HMENU popup, UINT flags, POINT at) {
    menuOpen = true;
    UINT command = (UINT)TrackPopupMenu(popup, flags, at.x, at.y, 0, TheUiHost()->mainWindow(), nullptr);
    menuOpen = false;
    return command;
}

// The entry text behind a row, as a copy the caller wipes and frees; null
// when there is none.
char* RowEntryCopy(HWND listView, int row) {
    LPARAM data;
    if (!RowItemData(listView, row, &data) || data < 0) return nullptr;
    const char* entry = TheUiHost()->entries()->GetAt((uint32_t)data);
    return entry ? DupString(entry) : nullptr;
}

void FreeEntryCopy(char* text) {
    if (!text) return;
    SecureZero(text, strlen(text));
    free(text);
}

// The row that shows the entry with exactly this text now, or -1.
int RowOfEntryText(HWND listView, const char* text) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) {
        LPARAM data;
        if (!RowItemData(listView, row, &data) || data < 0) continue;
        const char* entry = TheUiHost()->entries()->GetAt((uint32_t)data);
        if (entry && strcmp(entry, text) == 0) return row;
    }
    return -1;
}

// Only the description is named: the rest of the entry may be secret.
void SayEntryGone(const char* entry) {
    char description[FieldTextSize];
    size_t n = strcspn(entry, "\t");
    if (n > FieldTextSize - 1) n = FieldTextSize - 1;
    memcpy(description, entry, n);
    description[n] = '\0';
    char text[FieldTextSize + 120];
    snprintf(text, sizeof text,
             "\"%s\" was changed or deleted elsewhere.\r\nNothing was done.", description);
    // The description is UTF-8.
    MessageBoxNamingPath(TheUiHost()->mainWindow(), text, ErrorCaption, MB_OK | MB_ICONERROR);
    SecureZero(text, sizeof text);
    SecureZero(description, sizeof description);
}

// The command chosen goes through the main window's dispatch with the row
// standing for the selection, so that it acts on the row clicked: the row
// that shows the entry the menu was opened for, found again by its text.
void TrackForRow(HWND listView, HMENU popup, POINT at, int row) {
    HWND main = TheUiHost()->mainWindow();
    char* entry = RowEntryCopy(listView, row);
    UINT command = TrackMenu(popup, MenuFlags | TPM_RETURNCMD | TPM_NONOTIFY, at);
    if (command != 0 && entry) {
        int now = RowOfEntryText(listView, entry);
        if (now < 0) {
            SayEntryGone(entry);
        } else {
            SetRowMenuRow(now);
            SendMessageA(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
            SetRowMenuRow(-1);
        }
    }
    FreeEntryCopy(entry);
}

// At a row under the mouse, the commands act on that row; from the keyboard
// or off the rows, on the selection.
void TrackRowMenu(HWND listView, HMENU popup, LPARAM where) {
    POINT at = {(short)LOWORD(where), (short)HIWORD(where)};
    int row = -1;
    if (where == -1)
        at = KeyboardMenuPoint(listView);
    else
        row = RowAt(listView, at);
    CopyMainMenuStates(popup);
    if (row < 0) {
        TrackMenu(popup, MenuFlags, at);
        return;
    }
    // The row is there to act on, selected or not.
    const UINT rowCommands[] = {CmdEditEntry,    CmdDeleteEntries, CmdCopyUserName,
                                CmdCopyPassword, CmdTypeLogin,     CmdTypePassword};
    for (UINT command : rowCommands) EnableMenuItem(popup, command, MF_BYCOMMAND | MF_ENABLED);
    TrackForRow(listView, popup, at, row);
}

}  // namespace

bool RowMenuOpen() {
    return menuOpen;
}

void OpenRowMenu(HWND listView, LPARAM where) {
    HMENU menu = LoadMenuA(TheUiHost()->instance(), MAKEINTRESOURCEA(IDR_ROWMENU));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) TrackRowMenu(listView, popup, where);
    DestroyMenu(menu);
}
