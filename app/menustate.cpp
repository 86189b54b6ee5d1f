// Menu states of the main window's items, addressed by command identifier.
#include <windows.h>
#include <stddef.h>
#include "app/application.h"
#include "app/menustate.h"

namespace {

// Writes the item's whole state in one call, without reading the old one first, so whatever bit
// the caller leaves out is cleared.
void SetCommandState(int command, UINT state) {
    MENUITEMINFOA info = {};
    // The form without the trailing item-bitmap member.
    info.cbSize = offsetof(MENUITEMINFOA, hbmpItem);
    info.fMask = MIIM_STATE;
    info.fState = state;
    // FALSE looks the item up by identifier instead of position, submenus included.
    SetMenuItemInfoA(GetMenu(TheApp()->mainWindow), (UINT)command, FALSE, &info);
}

}  // namespace

void SetCommandEnabled(int command, bool enabled) {
    SetCommandState(command, enabled ? MFS_ENABLED : (MFS_DISABLED | MFS_GRAYED));
}

// MFS_UNCHECKED and MFS_ENABLED are both 0, so unchecking also enables a grayed item.
void SetCommandChecked(int command, bool checked) {
    SetCommandState(command, checked ? MFS_CHECKED : MFS_UNCHECKED);
}

void SetCommandText(int command, const char* text, bool enabled) {
    MENUITEMINFOA info = {};
    info.cbSize = offsetof(MENUITEMINFOA, hbmpItem);
    info.fMask = MIIM_TYPE | MIIM_STATE;
    info.fType = MFT_STRING;
    // Replaces the state too: a check mark is lost with the new label.
    info.fState = enabled ? MFS_ENABLED : (MFS_DISABLED | MFS_GRAYED);
    // The cast is only for the structure's type; setting an item reads the text.
    info.dwTypeData = const_cast<char*>(text);
    SetMenuItemInfoA(GetMenu(TheApp()->mainWindow), (UINT)command, FALSE, &info);
}
