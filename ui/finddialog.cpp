// The Find dialog (115) and F3: the next row, after the focused one, whose
// description, user name, web address or notes hold the text, ignoring
// letter case by the system's rules for every character. The row found is selected alone, focused and scrolled
// into view, as a click on it would leave it.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include "res/resource.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/utf16.h"
#include "ui/entryfind.h"
#include "ui/modalwindows.h"
#include "ui/typedtext.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const int NameCapacity = 30;
const wchar_t FindCaption[] = L"Find";
const char FindField[] = "Find what";

// The text of the last Find Next, which F3 looks for again, and the user
// who looked for it: another user's search is neither shown nor repeated.
char lastSearch[FieldTextSize];
char lastSearcher[NameCapacity];

bool OwnLastSearch() {
    return lastSearch[0] != '\0' && strcmp(lastSearcher, TheUiHost()->userName()) == 0;
}

void ForgetOthersSearch() {
    if (!OwnLastSearch()) lastSearch[0] = '\0';
}

void UpperCaseWide(uint16_t* text, uint32_t length) {
    CharUpperBuffW(reinterpret_cast<wchar_t*>(text), length);
}

const char* RowEntry(void* context, int row) {
    LPARAM data;
    if (!RowItemData(static_cast<HWND>(context), row, &data)) return nullptr;
    if (data < 0 || (uint64_t)data > UINT32_MAX) return nullptr;
    return TheUiHost()->entries()->GetAt((uint32_t)data);
}

void SelectFoundRow(HWND listView, int row) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    SendMessageA(listView, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(listView, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
    SendMessageA(listView, LVM_SETSELECTIONMARK, 0, (LPARAM)row);
    SendMessageA(listView, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}

// Looks for lastSearch after the focused row. Found: the row is selected
// and true returned. Not found: the message over owner, and nothing moves.
bool FindAndSelect(HWND owner) {
    HWND listView = TheUiHost()->listView();
    FindRows rows = {};
    rows.rowCount = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    rows.rowEntry = RowEntry;
    rows.context = listView;
    rows.upper = UpperCaseWide;
    int focused = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    int row = FindNextRow(rows, focused, lastSearch);
    if (row < 0) {
        wchar_t search[MaxFieldUnits + 1];
        if (!WideFromUtf8(lastSearch, search, MaxFieldUnits + 1)) search[0] = L'\0';
        wchar_t text[MaxFieldUnits + 16];
        _snwprintf(text, sizeof text / sizeof text[0], L"Cannot find \"%ls\"", search);
        text[sizeof text / sizeof text[0] - 1] = L'\0';
        MessageBoxW(owner, text, FindCaption, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    SelectFoundRow(listView, row);
    return true;
}

INT_PTR OnFindInit(HWND dialog) {
    SendDlgItemMessageW(dialog, IDC_FINDTEXT, EM_LIMITTEXT, MaxFieldUnits, 0);
    wchar_t search[MaxFieldUnits + 1];
    if (!WideFromUtf8(lastSearch, search, MaxFieldUnits + 1)) search[0] = L'\0';
    SetDlgItemTextW(dialog, IDC_FINDTEXT, search);
    EnableWindow(GetDlgItem(dialog, IDOK), lastSearch[0] != '\0');
    return TRUE;
}

// Find Next can be pressed only with something to look for.
void OnFindTextChange(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDOK),
                 GetWindowTextLengthW(GetDlgItem(dialog, IDC_FINDTEXT)) > 0);
}

void OnFindNext(HWND dialog) {
    char text[FieldTextSize];
    // A character the safe cannot hold is refused rather than looked for as
    // another one.
    if (!TakeEntryText(dialog, IDC_FINDTEXT, FindField, text, sizeof text, (int)MaxFieldUnits,
                       TheUiHost()->fullEntries()))
        return;
    if (text[0] == '\0') return;
    memcpy(lastSearch, text, sizeof lastSearch);
    memcpy(lastSearcher, TheUiHost()->userName(), sizeof lastSearcher);
    // Not found: the dialog stays open with the text, to be corrected.
    if (FindAndSelect(dialog)) EndDialog(dialog, IDOK);
}

INT_PTR OnFindCommand(HWND dialog, WORD control, WORD code) {
    switch (control) {
    case IDOK: OnFindNext(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    case IDC_FINDTEXT:
        if (code == EN_CHANGE) OnFindTextChange(dialog);
        break;
    default: break;
    }
    return TRUE;
}

INT_PTR CALLBACK FindDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnFindInit(dialog);
    case WM_COMMAND: return OnFindCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
    }
}

}  // namespace

bool OpenFindDialog(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return false;
    ForgetOthersSearch();
    // A search given up with Esc or Cancel is not the one F3 repeats.
    char keptSearch[FieldTextSize];
    char keptSearcher[NameCapacity];
    memcpy(keptSearch, lastSearch, sizeof keptSearch);
    memcpy(keptSearcher, lastSearcher, sizeof keptSearcher);
    // A Unicode window: its edit holds what was typed as typed.
    bool found = RunModalDialogW(IDD_FIND, owner, FindDialogProc, 0) == IDOK;
    if (found) {
        SetFocus(host->listView());
    } else {
        memcpy(lastSearch, keptSearch, sizeof lastSearch);
        memcpy(lastSearcher, keptSearcher, sizeof lastSearcher);
    }
    return found;
}

bool FindNextEntry(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return false;
    if (!OwnLastSearch()) return OpenFindDialog(owner);
    if (!FindAndSelect(owner)) return false;
    SetFocus(host->listView());
    return true;
}
