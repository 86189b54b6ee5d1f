/*
 * Reads and drives a list view owned by another process. Plain numbers travel in window messages;
 * anything a message passes by pointer goes through a block of memory in that process, which is
 * opened, written with the request, named in the message, read back and closed within one call.
 * Clicks aim at rectangles got through the same queries and go out as real mouse input, and the
 * row clicks that wait then read the selection back to see the effect. No state of the list is
 * kept between calls, so a row number holds only while the list's rows stay as they are.
 */
#include "tests/e2e/driver_list.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "tests/e2e/driver_input.h"
#include "tests/e2e/driver_internal.h"
#include "tests/e2e/driver_wait.h"
#include "tests/e2e/driver_windows.h"

// ---- The list view of another process -------------------------------------

// A block of memory in the program's address space for the list view's
// structures: a local pointer means nothing there.
struct RemoteBlock {
    // Stays open as long as the block, since each copy and the final release go through it.
    HANDLE process;
    // An address in the other process: it may be offset and passed on, but not dereferenced here.
    // The structures put there have the driver's own layout, so both processes need pointers of
    // the same size.
    char* address;
    size_t size;
};

// Success must be paired with CloseRemoteBlock. A false return has already released what was
// opened, and CloseRemoteBlock must not follow it, because block->process may still hold the value
// of the closed handle.
static bool OpenRemoteBlock(HWND window, size_t size, RemoteBlock* block) {
    block->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                 WindowProcessId(window));
    block->address = NULL;
    block->size = size;
    if (!block->process) return false;
    block->address = (char*)VirtualAllocEx(block->process, NULL, size, MEM_COMMIT | MEM_RESERVE,
                                           PAGE_READWRITE);
    if (!block->address) {
        CloseHandle(block->process);
        return false;
    }
    return true;
}

static void CloseRemoteBlock(RemoteBlock* block) {
    // Size 0 is what MEM_RELEASE demands and frees the whole region. It has to come before the
    // handle is closed, as the release needs that handle.
    if (block->address) VirtualFreeEx(block->process, block->address, 0, MEM_RELEASE);
    if (block->process) CloseHandle(block->process);
    block->address = NULL;
    block->process = NULL;
}

// Counts a partial copy as a failure. offset is in bytes from the start of the block and is not
// checked against block->size, so callers size the block for what they write.
static bool WriteRemote(RemoteBlock* block, size_t offset, const void* data, size_t size) {
    SIZE_T written = 0;
    return WriteProcessMemory(block->process, block->address + offset, data, size, &written) &&
           written == size;
}

static bool ReadRemote(RemoteBlock* block, size_t offset, void* data, size_t size) {
    SIZE_T read = 0;
    return ReadProcessMemory(block->process, block->address + offset, data, size, &read) &&
           read == size;
}

int ListRowCount(HWND list) { return (int)SendOrZero(list, LVM_GETITEMCOUNT, 0, 0); }

bool ListRowSelected(HWND list, int row) {
    return (SendOrZero(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int ListSelectedCount(HWND list) { return (int)SendOrZero(list, LVM_GETSELECTEDCOUNT, 0, 0); }

int ListFocusedRow(HWND list) {
    LRESULT row = -1;
    // Starting at -1 makes the search include row 0. The send is checked here instead of going
    // through SendOrZero, whose 0 for a failed send would read as the first row.
    if (!SendWithTimeout(list, LVM_GETNEXTITEM, (WPARAM)-1, MAKELPARAM(LVNI_FOCUSED, 0), &row))
        return -1;
    return (int)row;
}

// The count comes first, so the scan may stop at the first selected row it meets. It costs one
// message per row up to that one.
int ListOnlySelectedRow(HWND list) {
    if (ListSelectedCount(list) != 1) return -1;
    int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row)
        if (ListRowSelected(list, row)) return row;
    return -1;
}

// The block holds the LVITEMA followed by 1024 bytes for the text, so a cell gives at most 1023
// bytes and longer text is cut. A failed open or send gives an empty string, the same as an empty
// cell.
std::string ListCellText(HWND list, int row, int column) {
    const size_t textSize = 1024;
    RemoteBlock block;
    if (!OpenRemoteBlock(list, sizeof(LVITEMA) + textSize, &block)) return std::string();
    LVITEMA item;
    memset(&item, 0, sizeof item);
    // LVM_GETITEMTEXT takes the row from wParam and needs no mask, so the column and the buffer
    // are all that is filled in.
    item.iSubItem = column;
    // The list writes through this pointer in its own process, so it must be the remote address
    // just past the structure, not that of the local text array.
    item.pszText = block.address + sizeof(LVITEMA);
    item.cchTextMax = (int)textSize;
    char text[textSize + 1];
    text[0] = '\0';
    // One element past what is read back, so the string below ends even if all 1024 bytes come
    // back filled.
    text[textSize] = '\0';
    LRESULT length = 0;
    if (WriteRemote(&block, 0, &item, sizeof item) &&
        SendWithTimeout(list, LVM_GETITEMTEXTA, row, (LPARAM)block.address, &length)) {
        ReadRemote(&block, sizeof(LVITEMA), text, textSize);
    }
    CloseRemoteBlock(&block);
    return std::string(text);
}

std::wstring WideListCellText(HWND list, int row, int column) {
    const size_t units = 1024;
    RemoteBlock block;
    // The block is measured in bytes but cchTextMax in UTF-16 units: 1024 units of 2 bytes need
    // 2048 bytes after the structure.
    if (!OpenRemoteBlock(list, sizeof(LVITEMW) + units * sizeof(wchar_t), &block)) return std::wstring();
    LVITEMW item;
    memset(&item, 0, sizeof item);
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(block.address + sizeof(LVITEMW));
    item.cchTextMax = (int)units;
    wchar_t text[units + 1];
    text[0] = L'\0';
    text[units] = L'\0';
    LRESULT length = 0;
    if (WriteRemote(&block, 0, &item, sizeof item) &&
        SendWithTimeout(list, LVM_GETITEMTEXTW, row, (LPARAM)block.address, &length)) {
        ReadRemote(&block, sizeof(LVITEMW), text, units * sizeof(wchar_t));
    }
    CloseRemoteBlock(&block);
    return std::wstring(text);
}

// *data is written only on success. Unlike the text messages, LVM_GETITEM takes the row from iItem
// in the structure and puts its answer there too, so the whole structure is read back.
bool ListRowData(HWND list, int row, LPARAM* data) {
    RemoteBlock block;
    if (!OpenRemoteBlock(list, sizeof(LVITEMA), &block)) return false;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_PARAM;
    item.iItem = row;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(list, LVM_GETITEMA, 0, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, &item, sizeof item);
    CloseRemoteBlock(&block);
    if (done) *data = item.lParam;
    return done;
}

bool SetListRowSelected(HWND list, int row, bool selected) {
    RemoteBlock block;
    if (!OpenRemoteBlock(list, sizeof(LVITEMA), &block)) return false;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    // The mask limits the change to the selection bit, so the focus and other states of the row
    // stay as they were. A row of -1 would apply the change to all rows.
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(list, LVM_SETITEMSTATE, row, (LPARAM)block.address, &ok) && ok;
    CloseRemoteBlock(&block);
    return done;
}

// Serves both the list and its header. The one RECT carries the request out and the answer back:
// LVM_GETITEMRECT reads from its left field which part of the item is wanted, while the header's
// message needs nothing there and gets 0.
static bool RemoteRect(HWND window, UINT message, WPARAM w, LONG left, RECT* rect) {
    RemoteBlock block;
    if (!OpenRemoteBlock(window, sizeof(RECT), &block)) return false;
    RECT request = {left, 0, 0, 0};
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &request, sizeof request) &&
                SendWithTimeout(window, message, w, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, rect, sizeof *rect);
    CloseRemoteBlock(&block);
    return done;
}

bool ListRowRect(HWND list, int row, RECT* rect) {
    return RemoteRect(list, LVM_GETITEMRECT, row, LVIR_BOUNDS, rect);
}

bool ListRowInView(HWND list, int row) {
    RECT rect, client, header;
    if (!ListRowRect(list, row, &rect) || !GetClientRect(list, &client)) return false;
    // The rows scroll under the header, which covers the top of the client area.
    HWND headerWindow = ListHeader(list);
    if (!headerWindow || !GetWindowRect(headerWindow, &header)) return false;
    // The header's height is also the first client y below it. With a header 24 high, a row whose
    // top is 24 is in view and one whose top is 23 is not. A bottom equal to client.bottom still
    // fits, because both are exclusive edges.
    return rect.top >= header.bottom - header.top && rect.bottom <= client.bottom;
}

int ListColumnWidth(HWND list, int column) {
    return (int)SendOrZero(list, LVM_GETCOLUMNWIDTH, column, 0);
}

bool SetListColumnWidth(HWND list, int column, int width) {
    // The width travels in the low word of lParam, so only its lower 16 bits arrive.
    return SendOrZero(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0)) != 0;
}

int ListHeaderFormat(HWND list, int column) {
    HWND header = ListHeader(list);
    RemoteBlock block;
    // The message goes to the header window, so the block is opened for that window and not for
    // the list.
    if (!header || !OpenRemoteBlock(header, sizeof(HDITEMA), &block)) return -1;
    HDITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = HDI_FORMAT;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(header, HDM_GETITEMA, column, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, &item, sizeof item);
    CloseRemoteBlock(&block);
    return done ? item.fmt : -1;
}

HWND ListHeader(HWND list) { return (HWND)SendOrZero(list, LVM_GETHEADER, 0, 0); }

bool ListHeaderItemRect(HWND list, int column, RECT* rect) {
    HWND header = ListHeader(list);
    return header && RemoteRect(header, HDM_GETITEMRECT, column, 0, rect);
}

// Each row gets exactly columns entries, with an empty string for a cell that could not be read.
// Each cell opens its own remote block, so the cost grows with rows times columns.
std::vector<Row> ListRows(HWND list, int columns) {
    std::vector<Row> rows;
    int count = ListRowCount(list);
    for (int r = 0; r < count; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c) row.push_back(ListCellText(list, r, c));
        rows.push_back(row);
    }
    return rows;
}

bool ClickListHeader(HWND list, int column) {
    RECT rect;
    HWND header = ListHeader(list);
    if (!header || !ListHeaderItemRect(list, column, &rect)) return false;
    // The rectangle is in the header's client coordinates, so the click has to name the header as
    // its window.
    return ClickSeenBy(header, rect);
}

// The part of a row that lies in its first column, where a click hits the row.
static bool ListRowTarget(HWND list, int row, RECT* rect) {
    if (!ListRowRect(list, row, rect)) return false;
    int width = ListColumnWidth(list, 0);
    // A row spanning 0 to 500 with a first column of 120 is cut to 0 to 120. A width of 0, which a
    // failed send also gives, leaves the full row as the target.
    if (width > 0 && rect->left + width < rect->right) rect->right = rect->left + width;
    return true;
}

// The empty part of the list below its last row, in client coordinates.
static bool AreaBelowRows(HWND list, RECT* area) {
    RECT client;
    GetClientRect(list, &client);
    *area = client;
    area->right = client.left + 200 < client.right ? client.left + 200 : client.right;
    // With no rows, the target is the strip of 40 pixels at the bottom of the list.
    area->top = client.bottom - 40;
    int count = ListRowCount(list);
    RECT last;
    if (count > 0 && ListRowRect(list, count - 1, &last)) {
        // In a client area 300 high, a last row ending at 280 gives an area from 284 to 300; one
        // ending at 290 or lower is refused.
        if (last.bottom + 10 >= client.bottom) return false;   // no empty area to hit
        area->top = last.bottom + 4;
    }
    return true;
}

// Element i is the state of row i. Comparing two of these also notices a changed number of rows,
// as the vectors then differ in size.
static std::vector<bool> ListSelection(HWND list) {
    std::vector<bool> selected;
    int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row) selected.push_back(ListRowSelected(list, row));
    return selected;
}

bool ClickListRow(HWND list, int row, bool ctrl) {
    // The whole selection a person expects to see afterwards: the row alone,
    // or with ctrl the one row turned over and the others as they were.
    const std::vector<bool> before = ListSelection(list);
    // Checked against the snapshot, so a list that is empty or does not answer refuses each row.
    if (row < 0 || row >= (int)before.size()) return false;
    std::vector<bool> expected = ctrl ? before : std::vector<bool>(before.size(), false);
    // With row 0 of three selected, a click on row 2 expects 0,0,1; with ctrl it expects 1,0,1.
    expected[row] = ctrl ? !before[row] : true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT rect;
        // The rectangle is asked for anew on each attempt, in case the list scrolled after the
        // last click.
        if (!ListRowTarget(list, row, &rect) || !ClickInWindow(list, rect, 1, ctrl)) return false;
        // Input is handled after messages posted later, so wait for its
        // effect before the caller posts anything.
        bool done = WaitFor([&] { return ListSelection(list) == expected; }, 5000);
        // The list holds the mouse from the button-down until it has seen the
        // button-up; input sent before that may be taken by its drag detection.
        if (!WaitForMouseReleased(list, 5000)) return false;
        // Looked at only after the mouse was let go, so success also means the list no longer
        // holds the mouse for this click.
        if (done) return true;
        // A Ctrl+click that the program saw without its Ctrl (the modifier
        // let go by the window system meanwhile) selected the row alone: put
        // the selection back and click again, as a person would.
        if (!ctrl) return false;
        fprintf(stderr, "driver: Ctrl+click on row %d landed without Ctrl; clicking again\n", row);
        // Results of single rows are not checked, since the wait below compares the whole
        // selection before another click is made.
        for (size_t i = 0; i < before.size(); ++i) SetListRowSelected(list, (int)i, before[i]);
        if (!WaitFor([&] { return ListSelection(list) == before; }, 5000)) return false;
    }
    return false;
}

bool ClickBelowRows(HWND list) {
    RECT area;
    if (!AreaBelowRows(list, &area) || !ClickInWindow(list, area, 1, false)) return false;
    return WaitFor([&] { return ListSelectedCount(list) == 0; }, 5000);
}

// Does not wait for an effect: the caller must wait for what the double-click brings about before
// posting anything.
bool DoubleClickListRow(HWND list, int row) {
    RECT rect;
    return ListRowTarget(list, row, &rect) && ClickInWindow(list, rect, 2, false);
}

bool DoubleClickBelowRows(HWND list) {
    RECT area;
    return AreaBelowRows(list, &area) && ClickInWindow(list, area, 2, false);
}

bool RightClickListRow(HWND list, int row) {
    RECT rect;
    // The button events go to whatever lies under the pointer, so the list's top-level window is
    // brought to the front first.
    if (!ListRowTarget(list, row, &rect) || !BringToForeground(GetAncestor(list, GA_ROOT)))
        return false;
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // The events below carry no position and act where the pointer is, so it must be moved first,
    // in screen coordinates.
    if (!ClientToScreen(list, &point) || !SetCursorPos(point.x, point.y)) return false;
    INPUT inputs[2];
    memset(inputs, 0, sizeof inputs);
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    // True means that both events were queued, not that the list has handled them.
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}
