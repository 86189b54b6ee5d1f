// Window placement and list column widths: reads the window manager and the
// list view, and leaves the rules to placement.cpp.
#include <windows.h>
#include <commctrl.h>

#include "settings/placement.h"
#include "settings/settingsstore.h"

static_assert(PlaceNoSize == SWP_NOSIZE && PlaceNoMove == SWP_NOMOVE &&
                  PlaceNoZOrder == SWP_NOZORDER,
              "move flags must match the window manager's");

namespace {

bool ReadNormalRect(HWND window, PlacementRect* rect) {
    WINDOWPLACEMENT placement;
    ZeroMemory(&placement, sizeof placement);
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return false;
    rect->left = placement.rcNormalPosition.left;
    rect->top = placement.rcNormalPosition.top;
    rect->right = placement.rcNormalPosition.right;
    rect->bottom = placement.rcNormalPosition.bottom;
    return true;
}

int32_t GetColumnWidth(void* context, int column) {
    return (int32_t)SendMessageA(static_cast<HWND>(context), LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
}

void SetColumnWidth(void* context, int column, int32_t width) {
    SendMessageA(static_cast<HWND>(context), LVM_SETCOLUMNWIDTH, (WPARAM)column,
                 MAKELPARAM((WORD)width, 0));
}

ColumnAccess ListViewColumns(HWND listView) {
    ColumnAccess columns = {GetColumnWidth, SetColumnWidth, listView};
    return columns;
}

}  // namespace

void SettingsStore::SaveWindowPlacement(const char* prefix, HWND window, bool position, bool size) {
    PlacementRect normal;
    if (!ReadNormalRect(window, &normal)) return;
    SavePlacementValues(this, prefix, normal, position, size);
}

void SettingsStore::RestoreWindowPlacement(const char* prefix, HWND window, bool position,
                                           bool size) {
    PlacementRect normal;
    if (!ReadNormalRect(window, &normal)) return;

    RECT area;
    bool haveWorkArea = SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) != FALSE;
    PlacementRect workArea = {area.left, area.top, area.right, area.bottom};

    WindowPosition target;
    if (!RestoredPlacement(this, prefix, normal, haveWorkArea ? &workArea : nullptr, position,
                           size, &target)) {
        return;
    }
    SetWindowPos(window, nullptr, target.x, target.y, target.width, target.height, target.flags);
}

void SettingsStore::SaveColumnWidths(const char* prefix, HWND listView, int columns) {
    SaveColumnValues(this, prefix, ListViewColumns(listView), columns);
}

void SettingsStore::RestoreColumnWidths(const char* prefix, HWND listView, int columns) {
    RestoreColumnValues(this, prefix, ListViewColumns(listView), columns);
}
