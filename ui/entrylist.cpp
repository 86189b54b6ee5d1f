// The entry list: rebuilding the rows from the entries, sorting, masking the
// passwords of unselected rows and selecting every row. The list holds no
// data of its own: each row's item data is the index of its entry.
#include <windows.h>
#include <commctrl.h>
#include "app/application.h"
#include "app/mainwindow.h"
#include "res/resource.h"
#include "safe/stringlist.h"
#include "ui/entrylist.h"
#include "ui/entrysort.h"
#include "ui/ui.h"

namespace {

const int ColumnCount = 3;
const int PasswordColumn = 2;
const char MaskedPassword[] = "******";

bool rebuilding = false;

// The keys of the sort under way, if they could be built.
const SortKeys* activeKeys = nullptr;

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM mode) {
    if (activeKeys) return activeKeys->Compare(a, b);
    return CompareEntries(a, b, mode);
}

void SetCellText(HWND listView, int row, int column, const char* text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(listView, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

bool RowSelected(HWND listView, int row) {
    return (SendMessageA(listView, LVM_GETITEMSTATE, (WPARAM)row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

bool RowItemData(HWND listView, int row, LPARAM* data) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = 0;
    if (!SendMessageA(listView, LVM_GETITEMA, 0, (LPARAM)&item)) return false;
    *data = item.lParam;
    return true;
}

// Drawing is held back while many rows change at once and resumed, with
// the whole list invalidated, at the end.
struct RedrawPause {
    HWND window;
    explicit RedrawPause(HWND w) : window(w) {
        if (window) SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    }
    ~RedrawPause() {
        // InvalidateRect with no window would repaint the whole desktop.
        if (!window) return;
        SendMessageA(window, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(window, nullptr, TRUE);
    }
};

}  // namespace

bool IsRebuildingList() {
    return rebuilding;
}

void UpdateSelectionCommands() {
    HWND listView = TheApp()->listView;
    LRESULT selected = SendMessageA(listView, LVM_GETSELECTEDCOUNT, 0, 0);
    SetCommandEnabled(CmdEditEntry, selected >= 1);
    SetCommandEnabled(CmdDeleteEntries, selected >= 1);
    // Copying takes the focused row when none is selected.
    bool current = selected >= 1 ||
                   SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED) != -1;
    SetCommandEnabled(CmdCopyUserName, current);
    SetCommandEnabled(CmdCopyPassword, current);
}

bool MaskRow(int row) {
    SafeApplication* app = TheApp();
    HWND listView = app->listView;
    if (!RowSelected(listView, row)) {
        SetCellText(listView, row, PasswordColumn, MaskedPassword);
        return true;
    }
    LPARAM index;
    if (!RowItemData(listView, row, &index)) return false;
    if (index < 0 || (uint64_t)index > UINT32_MAX) return true;
    const char* entry = app->entries.GetAt((uint32_t)index);
    if (!entry) return true;  // no such entry: the cell stays as it is
    StringList fields;
    if (!fields.Split(entry, "\t")) return false;
    const char* pass = fields.GetAt(PasswordColumn);
    if (pass) SetCellText(listView, row, PasswordColumn, pass);
    return true;
}

bool FillListView(const StringList& entries, HWND listView, int columnCount) {
    for (uint32_t i = 0; i < entries.count; ++i) {
        StringList fields;
        if (!fields.Split(entries.items[i], "\t")) return false;
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = 0;  // at the top: the rows stand in reverse entry order until sorted
        item.iSubItem = 0;
        item.lParam = (LPARAM)i;
        int row = (int)SendMessageA(listView, LVM_INSERTITEMA, 0, (LPARAM)&item);
        if (row == -1) return false;
        // A new row is never selected, so its password goes in masked: the
        // real one never enters the control for a row that is not selected,
        // and the rebuild needs no masking pass of its own.
        for (int column = 0; column < columnCount && column < PasswordColumn; ++column) {
            const char* text = fields.GetAt((uint32_t)column);
            if (!text) break;
            SetCellText(listView, row, column, text);
        }
        if (columnCount > PasswordColumn) SetCellText(listView, row, PasswordColumn, MaskedPassword);
    }
    return true;
}

bool SafeApplication::RefreshList() {
    bool filled;
    {
        RedrawPause pause(listView);
        rebuilding = true;
        SendMessageA(listView, LVM_DELETEALLITEMS, 0, 0);
        filled = FillListView(entries, listView, ColumnCount);
        if (filled) SortByColumn(-1);
        rebuilding = false;
    }
    // The rebuild cleared the selection, with or without a notification.
    UpdateSelectionCommands();
    return filled;
}

int SafeApplication::SortByColumn(int column) {
    sortMode = ClampSortMode(NextSortMode(sortMode, column));
    SortKeys keys;
    activeKeys = keys.Build(entries, sortMode) ? &keys : nullptr;
    int result = (int)SendMessageA(listView, LVM_SORTITEMS, (WPARAM)sortMode, (LPARAM)CompareRows);
    activeKeys = nullptr;
    return result;
}

void SafeApplication::MaskPasswords() {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = rows - 1; row >= 0; --row) {
        if (!MaskRow(row)) return;
    }
}

void SafeApplication::SelectAllRows() {
    RedrawPause pause(listView);
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = rows - 1; row >= 0; --row) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(listView, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
    }
}
