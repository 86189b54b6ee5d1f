// The entry list: rebuilding the rows from the entries, sorting (with the
// direction shown in the header), masking the passwords of unselected rows,
// selecting every row and placing the focus on a row. The list holds no
// data of its own: each row's item data is the index of its entry.
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "res/resource.h"
#include "safe/entryfields.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/stringlist.h"
#include "safe/utf16.h"
#include "ui/entrylist.h"
#include "ui/entrysort.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const int ColumnCount = 3;
const int PasswordColumn = 2;
const char MaskedPassword[] = "******";
const WCHAR WideMaskedPassword[] = L"******";

bool rebuilding = false;
// While a log-out waits for a dialog, no password shows, selected or not.
bool everyPasswordMasked = false;
// The row a row menu opened by a right-click was for, while its command
// runs; -1 otherwise.
int menuRow = -1;

// What UpdateSelectionCommands last gave the items of which menu.
struct SelectionCommands {
    HMENU menu;
    bool selected;  // Edit Entry, Delete Entry(s)
    bool current;   // the copy and type commands
};
SelectionCommands shownCommands = {nullptr, false, false};

// The keys of the sort under way, if they could be built, and the entries
// it sorts the rows of.
const SortKeys* activeKeys = nullptr;
const StringList* sortedEntries = nullptr;

// A 1.0 safe's rows sort by the code page's bytes, a strong safe's by
// their characters' code points (ui/entrysort.h).
bool CodePageOrder() {
    return !TheUiHost()->fullEntries();
}

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM mode) {
    if (activeKeys) return activeKeys->Compare(a, b);
    return CompareEntries(*sortedEntries, a, b, mode, CodePageOrder());
}

// A cell's text: a field of at most MaxFieldUnits UTF-16 code units.
const uint32_t CellUnits = MaxFieldUnits + 1;

// The field at column of an entry (UTF-8) as UTF-16 into out (CellUnits),
// cut to fit at a character; false when the entry has fewer fields. Most
// fields are ASCII, and those are widened byte by byte.
bool CopyField(const char* entry, int column, WCHAR* out) {
    uint32_t n = 0;
    const char* p = EntryFieldAt(entry, column, &n);
    if (!p) return false;
    uint32_t i = 0;
    for (; i < n && i < CellUnits - 1 && (unsigned char)p[i] < 0x80; ++i) out[i] = (WCHAR)p[i];
    out[i] = L'\0';
    if (i == n || i == CellUnits - 1) return true;
    char field[FieldTextSize];
    uint32_t bytes = n < FieldTextSize - 1 ? n : FieldTextSize - 1;
    // A cut in the middle of a character goes back to where it starts.
    if (bytes < n)
        while (bytes > 0 && ((unsigned char)p[bytes] & 0xC0) == 0x80) --bytes;
    memcpy(field, p, bytes);
    field[bytes] = '\0';
    if (!WideFromUtf8(field, out, CellUnits)) out[0] = L'\0';
    SecureZero(field, sizeof field);
    return true;
}

void SetCellText(HWND listView, int row, int column, const WCHAR* text) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<WCHAR*>(text);
    SendMessageW(listView, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

// A password cell is written as UTF-16 from a buffer that is wiped.
// The list keeps each cell's text in a block of its own and reuses the
// block for a text of the same length or shorter, so a shown password is
// overwritten in place before the cell takes the mask or the row goes.
void SetPasswordCellText(HWND listView, int row, const WCHAR* text) {
    SetCellText(listView, row, PasswordColumn, text);
}

// Overwrites a password the row's cell shows; false when the cell shows the
// mask already.
bool OverwriteShownPassword(HWND listView, int row) {
    WCHAR shown[FieldBufferSize];
    LVITEMW item = {};
    item.iSubItem = PasswordColumn;
    item.pszText = shown;
    item.cchTextMax = FieldBufferSize;
    int length = (int)SendMessageW(listView, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    bool masked = length == (int)sizeof MaskedPassword - 1;
    for (int i = 0; masked && i < length; ++i) masked = shown[i] == (WCHAR)MaskedPassword[i];
    if (!masked && length > 0 && length < (int)FieldBufferSize) {
        for (int i = 0; i < length; ++i) shown[i] = L'x';
        shown[length] = L'\0';
        item.pszText = shown;
        SendMessageW(listView, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    }
    SecureZero(shown, sizeof shown);
    return !masked;
}

// A cell that shows the mask already is left alone: a change of a cell
// costs a repaint of its row.
void MaskCell(HWND listView, int row) {
    if (OverwriteShownPassword(listView, row)) SetCellText(listView, row, PasswordColumn, WideMaskedPassword);
}

bool RowSelected(HWND listView, int row) {
    return (SendMessageA(listView, LVM_GETITEMSTATE, (WPARAM)row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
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

// Before the rows go: the list frees their texts unwiped.
void ForgetShownPasswords(HWND listView) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) OverwriteShownPassword(listView, row);
}

// The row whose item data is the entry index, looked for row by row; -1
// when there is none.
int FindRowOfEntry(HWND listView, uint32_t index) {
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = (LPARAM)index;
    return (int)SendMessageA(listView, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

// The arrow on the sorted column only; the other columns lose theirs.
void ShowSortArrow(HWND listView, int mode) {
    HWND header = (HWND)SendMessageA(listView, LVM_GETHEADER, 0, 0);
    if (!header) return;
    int columns = (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0);
    for (int column = 0; column < columns; ++column) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        if (!SendMessageA(header, HDM_GETITEMA, (WPARAM)column, (LPARAM)&item)) continue;
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (column == mode / 2) format |= (mode % 2) ? HDF_SORTDOWN : HDF_SORTUP;
        if (format == item.fmt) continue;
        item.fmt = format;
        SendMessageA(header, HDM_SETITEMA, (WPARAM)column, (LPARAM)&item);
    }
}

// The first row after the selected ones that is not selected itself, as an
// entry index; false when the selection reaches the last row.
bool EntryAfterSelection(HWND listView, uint32_t* index) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    int last = -1;
    for (int row = 0; row < rows; ++row)
        if (RowActedOn(listView, row)) last = row;
    if (last < 0 || last + 1 >= rows) return false;
    LPARAM data;
    if (!RowItemData(listView, last + 1, &data)) return false;
    *index = (uint32_t)data;
    return true;
}

}  // namespace

bool RowItemData(HWND listView, int row, LPARAM* data) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = 0;
    if (!SendMessageA(listView, LVM_GETITEMA, 0, (LPARAM)&item)) return false;
    *data = item.lParam;
    return true;
}

void SetRowState(HWND listView, int row, UINT state, UINT mask) {
    LVITEMA item = {};
    item.stateMask = mask;
    item.state = state;
    SendMessageA(listView, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
}

int RowAtPoint(HWND listView, POINT client) {
    LVHITTESTINFO hit = {};
    hit.pt = client;
    int row = (int)SendMessageA(listView, LVM_HITTEST, 0, (LPARAM)&hit);
    return row >= 0 && (hit.flags & LVHT_ONITEM) ? row : -1;
}

bool CurrentRowEntry(HWND listView, uint32_t* index) {
    int row = CurrentRow(listView, true);
    LPARAM data;
    if (row == -1 || !RowItemData(listView, row, &data)) return false;
    *index = (uint32_t)data;
    return true;
}

bool IsRebuildingList() {
    return rebuilding;
}

void SetRowMenuRow(int row) {
    menuRow = row;
}

// The row menu's row stands for the selection unless it is selected
// itself: then the command takes the whole selection.
bool RowActedOn(HWND listView, int row) {
    if (menuRow >= 0 && !RowSelected(listView, menuRow)) return row == menuRow;
    return RowSelected(listView, row);
}

int RowsActedOnCount(HWND listView) {
    if (menuRow >= 0 && !RowSelected(listView, menuRow)) return 1;
    return (int)SendMessageA(listView, LVM_GETSELECTEDCOUNT, 0, 0);
}

int CurrentRow(HWND listView, bool focusedWhenNoneSelected) {
    if (menuRow >= 0) return menuRow;
    int row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row == -1 && focusedWhenNoneSelected)
        row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    return row;
}

void UpdateSelectionCommands() {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    LRESULT selected = SendMessageA(listView, LVM_GETSELECTEDCOUNT, 0, 0);
    // Copying and typing take the focused row when none is selected.
    bool current = selected >= 1 ||
                   SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED) != -1;
    // Every row's change of state comes here (Select All: every row's), so
    // the menu is changed only when what it shows changes.
    HMENU menu = GetMenu(host->mainWindow());
    if (menu && menu == shownCommands.menu && (selected >= 1) == shownCommands.selected &&
        current == shownCommands.current)
        return;
    host->setCommandEnabled(CmdEditEntry, selected >= 1);
    host->setCommandEnabled(CmdDeleteEntries, selected >= 1);
    host->setCommandEnabled(CmdCopyUserName, current);
    host->setCommandEnabled(CmdCopyPassword, current);
    host->setCommandEnabled(CmdTypeLogin, current);
    host->setCommandEnabled(CmdTypePassword, current);
    host->setCommandEnabled(CmdOpenWebAddress, current);
    shownCommands = {menu, selected >= 1, current};
}

bool MaskRow(int row) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    if (everyPasswordMasked || !host->showSelectedPasswords() || !RowSelected(listView, row)) {
        MaskCell(listView, row);
        return true;
    }
    LPARAM index;
    if (!RowItemData(listView, row, &index)) return false;
    if (index < 0 || (uint64_t)index > UINT32_MAX) return true;
    const char* entry = host->entries()->GetAt((uint32_t)index);
    if (!entry) return true;  // no such entry: the cell stays as it is
    WCHAR pass[CellUnits];
    if (CopyField(entry, PasswordColumn, pass)) {
        OverwriteShownPassword(listView, row);
        SetPasswordCellText(listView, row, pass);
    }
    SecureZero(pass, sizeof pass);
    return true;
}

namespace {

// A row for the entry at index put at row `at` (the end when past it), its
// item data the index and its password masked: a new row is never
// selected, so the real password never enters the control for a row that
// is not selected, nor a copy of it this function. The row's number, or -1
// when refused.
int InsertEntryRow(HWND listView, int at, uint32_t index, const char* entry, int columnCount) {
    WCHAR text[CellUnits];
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = at;
    item.iSubItem = 0;
    item.lParam = (LPARAM)index;
    // The first cell goes in with the row.
    bool first = columnCount > 0 && CopyField(entry, 0, text);
    if (first) {
        item.mask |= LVIF_TEXT;
        item.pszText = text;
    }
    int row = (int)SendMessageW(listView, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row == -1) return -1;
    for (int column = 1; first && column < columnCount && column < PasswordColumn; ++column) {
        if (!CopyField(entry, column, text)) break;
        SetCellText(listView, row, column, text);
    }
    if (columnCount > PasswordColumn) SetCellText(listView, row, PasswordColumn, WideMaskedPassword);
    return row;
}

}  // namespace

bool FillListView(const StringList& entries, HWND listView, int columnCount) {
    // The rows stand in reverse entry order until sorted. Appended from the
    // last entry down: a row put at the top would move every row below it.
    int row = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (uint32_t i = entries.count; i-- > 0; ++row) {
        if (InsertEntryRow(listView, row, i, entries.items[i], columnCount) == -1) return false;
    }
    return true;
}

namespace {

// Entry indexes in the order of the sort under way; among equal keys the
// later entry first, where a stable sort of rows put in from the last entry
// down leaves it.
int CompareSortedIndexes(const void* a, const void* b) {
    uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    int r = activeKeys->Compare(x, y);
    if (r != 0) return r;
    return x > y ? -1 : (x < y ? 1 : 0);
}

// Fills the empty list with its rows already in the order of the sort
// mode: sorting in memory is much quicker than the list sorting its rows,
// which asks for every comparison through a call of its own. False when
// memory runs out (no row is put in) or a row is refused.
bool FillSorted(const StringList& entries, HWND listView, int mode) {
    SortKeys keys;
    uint32_t* order = static_cast<uint32_t*>(malloc((entries.count + 1) * sizeof(uint32_t)));
    bool filled = order && keys.Build(entries, mode, CodePageOrder());
    if (filled) {
        for (uint32_t i = 0; i < entries.count; ++i) order[i] = i;
        activeKeys = &keys;
        qsort(order, entries.count, sizeof *order, CompareSortedIndexes);
        activeKeys = nullptr;
        for (uint32_t i = 0; filled && i < entries.count; ++i)
            filled = InsertEntryRow(listView, (int)i, order[i], entries.items[order[i]], ColumnCount) != -1;
    }
    free(order);
    return filled;
}

// A copy of an entry from DupString, wiped as the list wipes its own.
void FreeEntryCopy(char* text) {
    if (!text) return;
    SecureZero(text, strlen(text));
    free(text);
}

// The entry texts of the rows the list shows selected and focused, and of
// the row at the top, kept across a rebuild in which every index may change.
struct ListView {
    StringList selected;
    TextTally tally;  // over selected
    char* focused = nullptr;
    char* top = nullptr;

    ListView() = default;
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    ~ListView() {
        FreeEntryCopy(focused);
        FreeEntryCopy(top);
    }
};

const char* EntryOfRow(HWND listView, const StringList& entries, int row) {
    LPARAM index;
    if (row < 0 || !RowItemData(listView, row, &index) || index < 0) return nullptr;
    return entries.GetAt((uint32_t)index);
}

void NoteView(HWND listView, const StringList& entries, ListView* view) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) {
        const char* entry = RowSelected(listView, row) ? EntryOfRow(listView, entries, row) : nullptr;
        if (entry) view->selected.Append(entry);
    }
    view->tally.Build(view->selected);
    int focused = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    const char* entry = EntryOfRow(listView, entries, focused);
    if (entry) view->focused = DupString(entry);
    entry = EntryOfRow(listView, entries, (int)SendMessageA(listView, LVM_GETTOPINDEX, 0, 0));
    if (entry) view->top = DupString(entry);
}

// Scrolls by the rows between the top row and row, so that row is the top
// row again after rows above it came or went.
void ScrollToTop(HWND listView, int row) {
    int top = (int)SendMessageA(listView, LVM_GETTOPINDEX, 0, 0);
    if (row < 0 || row == top) return;
    RECT bounds;
    bounds.left = LVIR_BOUNDS;
    if (SendMessageA(listView, LVM_GETITEMRECT, 0, (LPARAM)&bounds))
        SendMessageA(listView, LVM_SCROLL, 0, (LPARAM)((row - top) * (bounds.bottom - bounds.top)));
}

void RestoreView(HWND listView, const StringList& entries, ListView* view) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    int focusRow = -1, topRow = -1;
    for (int row = 0; row < rows; ++row) {
        const char* entry = EntryOfRow(listView, entries, row);
        if (!entry) continue;
        // Selecting a row shows its password, as a click would.
        if (view->tally.Take(entry))
            SetRowState(listView, row, LVIS_SELECTED, LVIS_SELECTED);
        if (focusRow < 0 && view->focused && strcmp(entry, view->focused) == 0) focusRow = row;
        if (topRow < 0 && view->top && strcmp(entry, view->top) == 0) topRow = row;
    }
    if (focusRow >= 0) SetRowState(listView, focusRow, LVIS_FOCUSED, LVIS_FOCUSED);
    // The list may keep its scroll position across the rebuild.
    if (topRow >= 0) ScrollToTop(listView, topRow);
}

// The first row whose entry does not sort before entry: where a row for
// it keeps the list sorted. Rows whose entry cannot be read count as
// sorting after it.
int SortedRowFor(HWND listView, const StringList& entries, const char* entry, int mode) {
    int low = 0, high = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    while (low < high) {
        int middle = low + (high - low) / 2;
        const char* there = EntryOfRow(listView, entries, middle);
        if (there && CompareEntryTexts(there, entry, mode, CodePageOrder()) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The row of the entry at index of the entries the rows were made from,
// sorted by mode: found among the rows of its sort key, and only when its
// key cannot be read, row by row. -1 when there is none.
int RowOfEntry(HWND listView, const StringList& entries, uint32_t index, int mode) {
    const char* entry = entries.GetAt(index);
    if (!entry) return FindRowOfEntry(listView, index);
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = SortedRowFor(listView, entries, entry, mode); row < rows; ++row) {
        LPARAM data;
        if (!RowItemData(listView, row, &data)) break;
        if (data == (LPARAM)index) return row;
        const char* there = data >= 0 ? entries.GetAt((uint32_t)data) : nullptr;
        if (!there || CompareEntryTexts(there, entry, mode, CodePageOrder()) != 0) break;
    }
    return FindRowOfEntry(listView, index);
}

// Deselects the selected rows one by one; each one's notification masks it.
// A search for selected rows goes row by row, so a selection of the focused
// row alone is taken at once, and a search stops once none is left.
void ClearSelection(HWND listView) {
    int left = (int)SendMessageA(listView, LVM_GETSELECTEDCOUNT, 0, 0);
    int focused = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
    if (left == 1 && focused >= 0 && RowSelected(listView, focused)) {
        SetRowState(listView, focused, 0, LVIS_SELECTED);
        return;
    }
    int row = -1;
    while (left-- > 0) {
        row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)row, LVNI_SELECTED);
        if (row == -1) break;
        SetRowState(listView, row, 0, LVIS_SELECTED);
    }
}

bool SetRowItemData(HWND listView, int row, uint32_t index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = (LPARAM)index;
    return SendMessageA(listView, LVM_SETITEMA, 0, (LPARAM)&item) != 0;
}

void DeleteRow(HWND listView, int row) {
    OverwriteShownPassword(listView, row);
    SendMessageA(listView, LVM_DELETEITEM, (WPARAM)row, 0);
}

// Changes of many rows are cheaper as a rebuild: each row put in or taken
// out in the middle moves the rows below it.
bool FewRowChanges(uint32_t changes, uint32_t rows) {
    return changes <= 64 + rows / 16;
}

// An entry's text and index, to pair the entries of two lists by text.
struct IndexedText {
    const char* text;
    uint32_t index;
};

int CompareIndexedTexts(const void* a, const void* b) {
    const IndexedText* x = static_cast<const IndexedText*>(a);
    const IndexedText* y = static_cast<const IndexedText*>(b);
    int r = strcmp(x->text, y->text);
    if (r != 0) return r;
    return x->index < y->index ? -1 : (x->index > y->index ? 1 : 0);
}

const uint32_t NoEntry = UINT32_MAX;

// How the entries of one list are found in another: the index in `now` of
// each entry of `before` with the same text (NoEntry for one that went),
// and for each entry of `now` whether it was there before. An entry that
// kept its index and text pairs with itself; the others pair by text,
// equal texts in index order.
struct EntryPairing {
    uint32_t* nowOf = nullptr;  // by index in before
    bool* kept = nullptr;       // by index in now
    uint32_t gone = 0, added = 0;

    EntryPairing() = default;
    EntryPairing(const EntryPairing&) = delete;
    EntryPairing& operator=(const EntryPairing&) = delete;
    ~EntryPairing() {
        free(nowOf);
        free(kept);
    }
};

// The texts of list at the indexes not flagged in paired, sorted, with
// their number in *count.
IndexedText* SortedUnpaired(const StringList& list, const bool* paired, uint32_t* count) {
    IndexedText* sorted = static_cast<IndexedText*>(malloc((list.count + 1) * sizeof *sorted));
    if (!sorted) return nullptr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.count; ++i)
        if (!paired[i]) sorted[n++] = {list.items[i], i};
    qsort(sorted, n, sizeof *sorted, CompareIndexedTexts);
    *count = n;
    return sorted;
}

bool PairEntries(const StringList& before, const StringList& now, EntryPairing* pairing) {
    pairing->nowOf = static_cast<uint32_t*>(malloc((before.count + 1) * sizeof(uint32_t)));
    pairing->kept = static_cast<bool*>(calloc(now.count + 1, sizeof(bool)));
    bool* pairedBefore = static_cast<bool*>(calloc(before.count + 1, sizeof(bool)));
    bool ok = pairing->nowOf && pairing->kept && pairedBefore;
    IndexedText *a = nullptr, *b = nullptr;
    uint32_t na = 0, nb = 0;
    if (ok) {
        // Most entries stay where they were: those pair at once, and only
        // the others are sorted to be paired by their texts.
        for (uint32_t i = 0; i < before.count; ++i) {
            bool same = i < now.count && strcmp(before.items[i], now.items[i]) == 0;
            pairing->nowOf[i] = same ? i : NoEntry;
            pairedBefore[i] = same;
            if (same) pairing->kept[i] = true;
        }
        a = SortedUnpaired(before, pairedBefore, &na);
        b = SortedUnpaired(now, pairing->kept, &nb);
        ok = a && b;
    }
    if (ok) {
        uint32_t i = 0, j = 0;
        while (i < na && j < nb) {
            int r = strcmp(a[i].text, b[j].text);
            if (r < 0) {
                ++i;
            } else if (r > 0) {
                ++j;
            } else {
                pairing->nowOf[a[i].index] = b[j].index;
                pairing->kept[b[j].index] = true;
                ++i;
                ++j;
            }
        }
        for (uint32_t k = 0; k < before.count; ++k) pairing->gone += pairing->nowOf[k] == NoEntry;
        for (uint32_t k = 0; k < now.count; ++k) pairing->added += !pairing->kept[k];
    }
    free(pairedBefore);
    free(a);
    free(b);
    return ok;
}

// The rows whose entry went or has another index now, each found by its
// sort key while few are to be found; false when they are many (or one
// cannot be found), and every row is to be looked at instead.
bool MovedRows(HWND listView, const StringList& before, const EntryPairing& pairing, int mode,
               std::vector<int>* rows) {
    uint32_t most = 16 + before.count / 256;
    for (uint32_t i = 0; i < before.count; ++i) {
        if (pairing.nowOf[i] == i) continue;
        if (rows->size() >= most) return false;
        int row = RowOfEntry(listView, before, i, mode);
        if (row < 0) return false;
        rows->push_back(row);
    }
    return true;
}

enum FollowResult {
    RowsFollowed,
    RowsUntouched,  // a rebuild would be as quick, or memory ran out
    RowsBroken,     // a row could not be read or changed on the way
};

// The rows made from before follow the entries now: rows of entries that
// went are taken out, rows of entries that came are put in at their place
// in the sort, and every other row keeps its place, selection and cells,
// with its item data set to its entry's index now.
FollowResult FollowEntries(HWND listView, const StringList& before, const StringList& now, int mode) {
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    if ((uint32_t)rows != before.count) return RowsUntouched;
    EntryPairing pairing;
    if (!PairEntries(before, now, &pairing)) return RowsUntouched;
    if (!FewRowChanges(pairing.gone + pairing.added, before.count)) return RowsUntouched;
    LPARAM topData;
    uint32_t topEntry = NoEntry;
    int top = (int)SendMessageA(listView, LVM_GETTOPINDEX, 0, 0);
    if (top >= 0 && top < rows && RowItemData(listView, top, &topData) && topData >= 0 &&
        (uint64_t)topData < before.count)
        topEntry = pairing.nowOf[topData];

    bool followed = true;
    rebuilding = true;
    std::vector<int> moved;
    if (MovedRows(listView, before, pairing, mode, &moved)) {
        // Only these rows change: new item data first, then the rows that
        // go, from the bottom up so that the rows still to go keep their
        // numbers.
        std::vector<int> going;
        for (int row : moved) {
            LPARAM data;
            followed = followed && RowItemData(listView, row, &data) && data >= 0 &&
                       (uint64_t)data < before.count;
            if (!followed) break;
            uint32_t index = pairing.nowOf[data];
            if (index == NoEntry)
                going.push_back(row);
            else
                followed = SetRowItemData(listView, row, index);
        }
        std::sort(going.begin(), going.end());
        for (size_t i = going.size(); followed && i-- > 0;) DeleteRow(listView, going[i]);
    } else {
        for (int row = rows - 1; followed && row >= 0; --row) {
            LPARAM data;
            followed = RowItemData(listView, row, &data) && data >= 0 && (uint64_t)data < before.count;
            if (!followed) break;
            uint32_t index = pairing.nowOf[data];
            if (index == NoEntry)
                DeleteRow(listView, row);
            else if (index != (uint32_t)data)
                followed = SetRowItemData(listView, row, index);
        }
    }
    for (uint32_t i = 0; followed && i < now.count; ++i) {
        if (pairing.kept[i]) continue;
        int at = SortedRowFor(listView, now, now.items[i], mode);
        followed = InsertEntryRow(listView, at, i, now.items[i], ColumnCount) != -1;
    }
    rebuilding = false;
    if (!followed) return RowsBroken;
    if (topEntry != NoEntry) ScrollToTop(listView, RowOfEntry(listView, now, topEntry, mode));
    return RowsFollowed;
}

}  // namespace

bool ReloadRows(const StringList& previous) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    switch (FollowEntries(listView, previous, entries, ClampSortMode(host->sortMode()))) {
    case RowsFollowed:
        UpdateSelectionCommands();
        host->rowsChanged();
        return true;
    case RowsBroken: return RefreshRows();  // the rows no longer name entries of previous
    case RowsUntouched: break;
    }
    ListView view;
    NoteView(listView, previous, &view);
    bool filled = RefreshRows();
    if (filled) RestoreView(listView, entries, &view);
    UpdateSelectionCommands();
    return filled;
}

namespace {

// The row of an entry just edited, which still shows the old text it is
// sorted by: the edit was opened from the focused or the selected row, so
// those are tried before every row (the focused one is found at once, the
// first selected one by a search from the top).
int EditedRow(HWND listView, uint32_t index) {
    for (UINT which : {LVNI_FOCUSED, LVNI_SELECTED}) {
        int row = (int)SendMessageA(listView, LVM_GETNEXTITEM, (WPARAM)-1, which);
        LPARAM data;
        if (row >= 0 && RowItemData(listView, row, &data) && data == (LPARAM)index) return row;
    }
    return FindRowOfEntry(listView, index);
}

}  // namespace

// A change of one entry is shown on its rows alone; no row is selected
// afterwards, as after a rebuild.
bool ShowAddedRow(uint32_t index) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    const char* entry = entries.GetAt(index);
    if (!entry) return false;
    ClearSelection(listView);
    rebuilding = true;
    int at = SortedRowFor(listView, entries, entry, ClampSortMode(host->sortMode()));
    bool shown = InsertEntryRow(listView, at, index, entry, ColumnCount) != -1;
    rebuilding = false;
    UpdateSelectionCommands();
    host->rowsChanged();
    return shown;
}

bool ShowReplacedRow(uint32_t index) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    const char* entry = entries.GetAt(index);
    int row = EditedRow(listView, index);
    if (!entry || row < 0) return false;
    ClearSelection(listView);
    bool focused = (SendMessageA(listView, LVM_GETITEMSTATE, (WPARAM)row, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
    rebuilding = true;
    // Out and in again at its place in the sort, which its new text may move.
    DeleteRow(listView, row);
    int at = SortedRowFor(listView, entries, entry, ClampSortMode(host->sortMode()));
    row = InsertEntryRow(listView, at, index, entry, ColumnCount);
    if (row >= 0 && focused) SetRowState(listView, row, LVIS_FOCUSED, LVIS_FOCUSED);
    rebuilding = false;
    UpdateSelectionCommands();
    host->rowsChanged();
    return row >= 0;
}

bool ShowRemovedRows(const bool* removed, uint32_t count) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    // An entry's index drops by the number of removed entries before it.
    uint32_t* drop = static_cast<uint32_t*>(malloc((count + 1) * sizeof(uint32_t)));
    if (!drop) return false;
    drop[0] = 0;
    for (uint32_t i = 0; i < count; ++i) drop[i + 1] = drop[i] + (removed[i] ? 1 : 0);
    if (!FewRowChanges(drop[count], (uint32_t)rows)) {
        free(drop);
        return false;
    }
    bool shown = true;
    rebuilding = true;
    // From the bottom up, so that the rows still to be read keep their numbers.
    for (int row = rows - 1; shown && row >= 0; --row) {
        LPARAM data;
        shown = RowItemData(listView, row, &data) && data >= 0;
        if (!shown) break;
        uint32_t index = (uint32_t)data;
        if (index < count && removed[index])
            DeleteRow(listView, row);
        else if (drop[index < count ? index : count] > 0)
            shown = SetRowItemData(listView, row, index - drop[index < count ? index : count]);
    }
    rebuilding = false;
    free(drop);
    ClearSelection(listView);
    UpdateSelectionCommands();
    host->rowsChanged();
    return shown;
}

bool RefreshRows() {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    bool filled;
    {
        RedrawPause pause(listView);
        rebuilding = true;
        ForgetShownPasswords(listView);
        SendMessageA(listView, LVM_DELETEALLITEMS, 0, 0);
        int mode = ClampSortMode(host->sortMode());
        host->setSortMode(mode);
        filled = FillSorted(entries, listView, mode);
        if (filled) {
            ShowSortArrow(listView, mode);
        } else {
            // The list sorts its rows itself then.
            SendMessageA(listView, LVM_DELETEALLITEMS, 0, 0);
            filled = FillListView(entries, listView, ColumnCount);
            if (filled) SortRowsByColumn(-1);
        }
        rebuilding = false;
    }
    // The rebuild cleared the selection, with or without a notification.
    UpdateSelectionCommands();
    host->rowsChanged();
    return filled;
}

int SortRowsByColumn(int column) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    int mode = ClampSortMode(NextSortMode(host->sortMode(), column));
    host->setSortMode(mode);
    SortKeys keys;
    activeKeys = keys.Build(entries, mode, CodePageOrder()) ? &keys : nullptr;
    sortedEntries = &entries;
    int result = (int)SendMessageA(listView, LVM_SORTITEMS, (WPARAM)mode, (LPARAM)CompareRows);
    activeKeys = nullptr;
    sortedEntries = nullptr;
    ShowSortArrow(listView, mode);
    return result;
}

void MaskRowPasswords() {
    HWND listView = TheUiHost()->listView();
    RedrawPause pause(listView);
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = rows - 1; row >= 0; --row) {
        if (!MaskRow(row)) return;
    }
}

void SelectEveryRow() {
    HWND listView = TheUiHost()->listView();
    RedrawPause pause(listView);
    int rows = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    for (int row = rows - 1; row >= 0; --row)
        SetRowState(listView, row, LVIS_SELECTED, LVIS_SELECTED);
}

void MaskEveryPassword(bool masked) {
    if (everyPasswordMasked == masked) return;
    everyPasswordMasked = masked;
    MaskRowPasswords();
}

void FocusEntryRow(uint32_t index) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    int row = RowOfEntry(listView, *host->entries(), index, ClampSortMode(host->sortMode()));
    if (row < 0) return;
    SetRowState(listView, row, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageA(listView, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}

void DeleteSelectedRows(HWND owner) {
    const UiHost* host = TheUiHost();
    HWND listView = host->listView();
    const StringList& entries = *host->entries();
    // The entry that follows keeps its identity through the deletion; it is
    // found again by its text, since the save may have made the deletion on
    // a safe someone else changed, where every index is another.
    uint32_t after = 0;
    char* afterText = nullptr;
    if (EntryAfterSelection(listView, &after) && entries.GetAt(after))
        afterText = DupString(entries.GetAt(after));
    uint32_t before = entries.count;
    host->deleteSelectedEntries(owner);
    int64_t found = afterText ? FindEntryText(entries, afterText) : -1;
    FreeEntryCopy(afterText);
    if (entries.count == before) return;  // refused, or nothing deleted
    int left = (int)SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0);
    if (found >= 0) {
        FocusEntryRow((uint32_t)found);
    } else if (left > 0) {
        LPARAM data;
        if (RowItemData(listView, left - 1, &data)) FocusEntryRow((uint32_t)data);
    }
}
