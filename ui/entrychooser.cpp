// The chooser (119): which entry to type into a window. It shows the
// description and the user name of each entry offered, never the password,
// with the closest row selected, so that Enter types it; with none closest,
// no row is, and Enter chooses nothing until the user picks one.
#include <windows.h>
#include <commctrl.h>
#include "res/resource.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/utf16.h"
#include "safe/securezero.h"
#include "ui/modalwindows.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const int ShownColumns = 2;

struct ChooserRequest {
    const wchar_t* caption;
    const uint32_t* indices;
    uint32_t count;
    uint32_t selected;
    uint32_t chosen;
};

void FitColumns(HWND list) {
    RECT area;
    GetClientRect(list, &area);
    int width = (area.right - area.left - GetSystemMetrics(SM_CXVSCROLL)) / ShownColumns;
    InsertListColumn(list, 0, "Description", width);
    InsertListColumn(list, 1, "Username", width);
}

// A field of the entry (UTF-8) as UTF-16 into out (MaxFieldUnits + 1);
// empty when it cannot be read.
void WideField(const char* entry, int field, wchar_t* out) {
    char text[FieldTextSize];
    if (!CopyEntryField(entry, field, text, sizeof text) || !WideFromUtf8(text, out, MaxFieldUnits + 1))
        out[0] = L'\0';
    SecureZero(text, sizeof text);
}

// The row's item data is the entry index; the password is never read.
void AddRow(HWND list, int row, uint32_t index) {
    const char* entry = TheUiHost()->entries()->GetAt(index);
    if (!entry) return;
    wchar_t description[MaxFieldUnits + 1], user[MaxFieldUnits + 1];
    WideField(entry, FieldDescription, description);
    WideField(entry, FieldUserName, user);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = description;
    item.lParam = (LPARAM)index;
    int added = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (added != -1) {
        item.mask = LVIF_TEXT;
        item.iItem = added;
        item.iSubItem = 1;
        item.pszText = user;
        SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)added, (LPARAM)&item);
    }
    SecureZero(user, sizeof user);
    SecureZero(description, sizeof description);
}

INT_PTR OnChooserInit(HWND dialog, ChooserRequest* request) {
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)request);
    // Straight to the default procedure in UTF-16: the dialog's own is ANSI,
    // and a title such as full-width letters would lose its form on the way.
    DefWindowProcW(dialog, WM_SETTEXT, 0, (LPARAM)request->caption);
    HWND list = GetDlgItem(dialog, IDC_CHOOSERLIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    FitColumns(list);
    for (uint32_t i = 0; i < request->count; ++i) AddRow(list, (int)i, request->indices[i]);
    if (request->selected < request->count) {
        int row = (int)request->selected;
        SetRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
    }
    SetFocus(list);
    // The dialog comes in front of the window it is about, which stays
    // where it was for the typing afterwards.
    SetForegroundWindow(dialog);
    return FALSE;
}

// OK with a row selected ends the dialog with that row's entry.
void OnChooserOk(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_CHOOSERLIST);
    int row = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    LPARAM data;
    if (row == -1 || !RowItemData(list, row, &data)) return;
    reinterpret_cast<ChooserRequest*>(GetWindowLongPtrA(dialog, DWLP_USER))->chosen =
        (uint32_t)data;
    EndDialog(dialog, IDOK);
}

INT_PTR OnChooserCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnChooserOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
    return TRUE;
}

// A double-click on a row chooses it; every other notification takes its
// default.
INT_PTR OnChooserNotify(HWND dialog, const NMHDR* header) {
    if (header->idFrom != IDC_CHOOSERLIST || header->code != NM_DBLCLK) return FALSE;
    if (reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem != -1) OnChooserOk(dialog);
    return TRUE;
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnChooserInit(dialog, reinterpret_cast<ChooserRequest*>(lParam));
    case WM_COMMAND: return OnChooserCommand(dialog, LOWORD(wParam));
    case WM_NOTIFY: return OnChooserNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    default: return FALSE;
    }
}

}  // namespace

bool ChooseEntry(HWND owner, const wchar_t* caption, const uint32_t* indices, uint32_t count,
                 uint32_t selected, uint32_t* chosen) {
    ChooserRequest request = {caption, indices, count, selected, 0};
    if (RunModalDialog(IDD_CHOOSER, owner, ChooserProc, (LPARAM)&request) != IDOK)
        return false;
    *chosen = request.chosen;
    return true;
}
