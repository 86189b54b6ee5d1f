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

// GetWindowPlacement and SetWindowPlacement speak workspace coordinates,
// which on Windows are moved by a taskbar at the top or left of the screen
// (under Wine they are the screen's). The shift is read off the window
// whenever it stands in its normal state, where its window rectangle is the
// normal rectangle in screen coordinates, and kept for when it does not.
struct WorkspaceShift {
    HWND window;
    LONG dx;
    LONG dy;
};

WorkspaceShift lastShift = {nullptr, 0, 0};

void ShiftOf(HWND window, const RECT& workspaceRect, LONG* dx, LONG* dy) {
    RECT shown;
    if (!IsIconic(window) && !IsZoomed(window) && GetWindowRect(window, &shown)) {
        lastShift.window = window;
        lastShift.dx = shown.left - workspaceRect.left;
        lastShift.dy = shown.top - workspaceRect.top;
    } else if (lastShift.window != window) {
        // Never seen in its normal state: the work area's offset on its monitor.
        lastShift.window = window;
        lastShift.dx = 0;
        lastShift.dy = 0;
        MONITORINFO info;
        info.cbSize = sizeof info;
        if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
            lastShift.dx = info.rcWork.left - info.rcMonitor.left;
            lastShift.dy = info.rcWork.top - info.rcMonitor.top;
        }
    }
    *dx = lastShift.dx;
    *dy = lastShift.dy;
}

// The normal rectangle in screen coordinates.
bool ReadNormalRect(HWND window, PlacementRect* rect) {
    WINDOWPLACEMENT placement;
    ZeroMemory(&placement, sizeof placement);
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return false;
    LONG dx, dy;
    ShiftOf(window, placement.rcNormalPosition, &dx, &dy);
    rect->left = placement.rcNormalPosition.left + dx;
    rect->top = placement.rcNormalPosition.top + dy;
    rect->right = placement.rcNormalPosition.right + dx;
    rect->bottom = placement.rcNormalPosition.bottom + dy;
    return true;
}

// The work area of the monitor that holds most of the rectangle, or the
// nearest one. The primary monitor's is the desktop's own work area.
bool WorkAreaFor(const WindowPosition& target, PlacementRect* area) {
    RECT wanted = {target.x, target.y, target.x + target.width, target.y + target.height};
    MONITORINFO info;
    info.cbSize = sizeof info;
    RECT work;
    HMONITOR monitor = MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoA(monitor, &info) && !(info.dwFlags & MONITORINFOF_PRIMARY)) {
        work = info.rcWork;
    } else if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        return false;
    }
    area->left = work.left;
    area->top = work.top;
    area->right = work.right;
    area->bottom = work.bottom;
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

    WindowPosition target;
    if (!StoredPlacement(this, prefix, normal, position, size, &target)) return;
    PlacementRect workArea;
    bool haveWorkArea = WorkAreaFor(target, &workArea);
    ClampPlacement(&target, haveWorkArea ? &workArea : nullptr, position, size);
    // Screen coordinates, as the window manager takes them here.
    SetWindowPos(window, nullptr, target.x, target.y, target.width, target.height, target.flags);
}

void SettingsStore::SaveColumnWidths(const char* prefix, HWND listView, int columns) {
    SaveColumnValues(this, prefix, ListViewColumns(listView), columns);
}

void SettingsStore::RestoreColumnWidths(const char* prefix, HWND listView, int columns) {
    RestoreColumnValues(this, prefix, ListViewColumns(listView), columns);
}
