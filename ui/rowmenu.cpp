// The list's context menu (IDR_ROWMENU): opened by a right-click, Shift+F10
// or the context-menu key, with each item enabled or grayed as the item of
// the same command in the main window's menu is.
#include <windows.h>
#include <commctrl.h>
#include "app/application.h"
#include "res/resource.h"
#include "ui/ui.h"

namespace {

// Every item follows the main menu, so a command offered here is exactly
// one the main window would carry out now.
void CopyMainMenuStates(HMENU popup) {
    HMENU mainMenu = GetMenu(TheApp()->mainWindow);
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

// The command chosen goes through the main window's dispatch with the row
// standing for the selection, so that it acts on the row clicked.
void TrackForRow(HMENU popup, POINT at, int row) {
    HWND main = TheApp()->mainWindow;
    UINT command = (UINT)TrackPopupMenu(popup, MenuFlags | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y,
                                        0, main, nullptr);
    if (command == 0) return;
    SetRowMenuRow(row);
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    SetRowMenuRow(-1);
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
        TrackPopupMenu(popup, MenuFlags, at.x, at.y, 0, TheApp()->mainWindow, nullptr);
        return;
    }
    // The row is there to act on, selected or not.
    const UINT rowCommands[] = {CmdEditEntry,    CmdDeleteEntries, CmdCopyUserName,
                                CmdCopyPassword, CmdTypeLogin,     CmdTypePassword};
    for (UINT command : rowCommands) EnableMenuItem(popup, command, MF_BYCOMMAND | MF_ENABLED);
    TrackForRow(popup, at, row);
}

}  // namespace

void OpenRowMenu(HWND listView, LPARAM where) {
    HMENU menu = LoadMenuA(TheApp()->GetInstance(), MAKEINTRESOURCEA(IDR_ROWMENU));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) TrackRowMenu(listView, popup, where);
    DestroyMenu(menu);
}
