// The list pane: the modeless child dialog that holds the entry list and
// turns the list's notifications into editing, menu updates, masking and
// sorting, and Enter and the context-menu keys into the editor and the
// row menu.
#include <windows.h>
#include <commctrl.h>
#include "res/resource.h"
#include "ui/entrylist.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

// The list view's own procedure, which ours hands every other message to.
// A plain replacement of the procedure rather than the common controls'
// subclass chain: under Wine that chain looks itself up as a window
// property, a round trip to the Wine server, on every message the list
// gets, which made filling and selecting the rows many times slower.
WNDPROC listViewProc = nullptr;

// A right-click moves only the focus to the row under the mouse: selecting
// the row would show its password. The row menu opens at the release.
LRESULT OnListRightButtonDown(HWND listView, LPARAM where) {
    SetFocus(listView);
    POINT at = {(short)LOWORD(where), (short)HIWORD(where)};
    int row = RowAtPoint(listView, at);
    if (row >= 0) SetRowState(listView, row, LVIS_FOCUSED, LVIS_FOCUSED);
    return 0;
}

LRESULT OnListRightButtonUp(HWND listView, LPARAM where) {
    POINT at = {(short)LOWORD(where), (short)HIWORD(where)};
    ClientToScreen(listView, &at);
    SendMessageA(GetParent(listView), WM_CONTEXTMENU, (WPARAM)listView, MAKELPARAM(at.x, at.y));
    return 0;
}

LRESULT CALLBACK EntryListProc(HWND listView, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return OnListRightButtonDown(listView, lParam);
    case WM_RBUTTONUP: return OnListRightButtonUp(listView, lParam);
    default: return CallWindowProcW(listViewProc, listView, message, wParam, lParam);
    }
}

INT_PTR OnPaneInit(HWND pane) {
    // The main window's message loop finds the pane here.
    SetWindowLongPtrA(GetParent(pane), GWLP_USERDATA, (LONG_PTR)pane);
    HWND listView = GetDlgItem(pane, IDC_ENTRYLIST);
    // The Unicode form keeps the list a Unicode window, so that no message
    // is converted on its way through.
    if (listView && !listViewProc)
        listViewProc = (WNDPROC)SetWindowLongPtrW(listView, GWLP_WNDPROC, (LONG_PTR)EntryListProc);
    return TRUE;
}

void OnListDoubleClick(HWND pane, const NMITEMACTIVATE* hit) {
    // Below the rows: a new entry; on a row: edit the first selected one.
    // While a save waits for the safe, as the command, in its turn.
    bool add = hit->iItem == -1;
    const UiHost* host = TheUiHost();
    if (host->deferWhileSafeWaits(host->mainWindow(), WM_COMMAND, add ? CmdAddEntry : CmdEditEntry, 0)) return;
    OpenEntryDialog(pane, add);
}

void OnListItemChanged(const NMLISTVIEW* change) {
    if (IsRebuildingList()) return;
    UpdateSelectionCommands();
    // Only the named row can have changed; -1 names every row.
    if (change->iItem == -1)
        MaskRowPasswords();
    else
        MaskRow(change->iItem);
}

void OnListColumnClick(const NMLISTVIEW* click) {
    SortRowsByColumn(click->iSubItem);
}

// Enter reaches the pane as IDOK (the list does not ask for it): on the
// list it opens the editor as a double-click on a row does, and with no row
// selected for the focused row.
void OnListEnter(HWND pane) {
    HWND listView = GetDlgItem(pane, IDC_ENTRYLIST);
    if (GetFocus() != listView) return;
    int row = CurrentRow(listView, true);
    if (row >= 0) OpenEntryDialogForRow(pane, row);
}

INT_PTR OnPaneCommand(HWND pane, WORD command) {
    if (command == IDOK && !TheUiHost()->deferWhileSafeWaits(pane, WM_COMMAND, IDOK, 0)) OnListEnter(pane);
    return TRUE;
}

INT_PTR OnPaneContextMenu(HWND pane, HWND from, LPARAM where) {
    HWND listView = GetDlgItem(pane, IDC_ENTRYLIST);
    if (from != listView) return FALSE;
    if (TheUiHost()->deferWhileSafeWaits(pane, WM_CONTEXTMENU, (WPARAM)from, where)) return TRUE;
    OpenRowMenu(listView, where);
    return TRUE;
}

INT_PTR OnPaneNotify(HWND pane, WPARAM control, const NMHDR* header) {
    if (control != IDC_ENTRYLIST) return TRUE;
    switch (header->code) {
    case NM_DBLCLK: OnListDoubleClick(pane, reinterpret_cast<const NMITEMACTIVATE*>(header)); break;
    case LVN_ITEMCHANGED: OnListItemChanged(reinterpret_cast<const NMLISTVIEW*>(header)); break;
    case LVN_COLUMNCLICK: OnListColumnClick(reinterpret_cast<const NMLISTVIEW*>(header)); break;
    // Nothing is kept per row, so the list need not tell of each row when
    // all of them go.
    case LVN_DELETEALLITEMS: SetWindowLongPtrA(pane, DWLP_MSGRESULT, TRUE); break;
    default: break;
    }
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK ListPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnPaneInit(pane);
    case WM_NOTIFY: return OnPaneNotify(pane, wParam, reinterpret_cast<const NMHDR*>(lParam));
    // Escape arrives as IDCANCEL; ending the modeless pane would hide the
    // list for the rest of the run, so every other command is taken and
    // ignored.
    case WM_COMMAND: return OnPaneCommand(pane, LOWORD(wParam));
    case WM_CONTEXTMENU: return OnPaneContextMenu(pane, (HWND)wParam, lParam);
    default: return FALSE;
    }
}

bool InsertListColumn(HWND listView, int column, const char* header, int width) {
    LVCOLUMNA info = {};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = LVCFMT_LEFT;
    info.cx = width;
    info.pszText = const_cast<char*>(header);
    info.iSubItem = column;
    return SendMessageA(listView, LVM_INSERTCOLUMNA, (WPARAM)column, (LPARAM)&info) != -1;
}
