#include "bench/gui/floorlist.h"

#include <commctrl.h>
#include <string.h>

#include "bench/gui/timer.h"

namespace {

const char FrameClass[] = "HushcabinetBenchFloor";

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

bool RegisterFrameClass() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = FrameClass;
    // The class stays registered after the window is gone, so a second CreateFloorList in the same
    // process finds it there; that counts as success.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool InsertColumn(HWND list, int column, const char* header) {
    LVCOLUMNA info;
    memset(&info, 0, sizeof info);
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = LVCFMT_LEFT;
    info.cx = 100;
    info.pszText = const_cast<char*>(header);
    info.iSubItem = column;
    return SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)column, (LPARAM)&info) != -1;
}

// A strong safe's cells are set as UTF-16 from their UTF-8, as the program
// sets its own.
void SetWideCell(HWND list, int row, int column, const std::string& text) {
    wchar_t wide[1024];
    if (!MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, 1024)) wide[0] = L'\0';
    LVITEMW item;
    memset(&item, 0, sizeof item);
    item.iSubItem = column;
    item.pszText = wide;
    SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

void SetCell(HWND list, int row, int column, const std::string& text, bool wide) {
    if (wide) return SetWideCell(list, row, column, text);
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

}  // namespace

void PumpMessages() {
    MSG msg;
    // The NULL window takes messages for any window of the calling thread, and the loop ends once
    // the queue is empty instead of waiting.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool CreateFloorList(FloorList* floor, const RECT& frame) {
    // Cleared first so that DestroyFloorList can take the struct after a failure at any later
    // step. A false return may leave the frame window standing.
    memset(floor, 0, sizeof *floor);
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    if (!RegisterFrameClass()) return false;
    floor->window = CreateWindowExA(WS_EX_APPWINDOW, FrameClass, "List view floor",
                                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame.left, frame.top,
                                    frame.right - frame.left, frame.bottom - frame.top, NULL,
                                    NULL, GetModuleHandleA(NULL), NULL);
    if (!floor->window) return false;
    RECT client;
    GetClientRect(floor->window, &client);
    floor->list = CreateWindowExA(0, WC_LISTVIEWA, "List1",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT |
                                      LVS_SHOWSELALWAYS,
                                  0, 0, client.right, client.bottom, floor->window, NULL,
                                  GetModuleHandleA(NULL), NULL);
    if (!floor->list) return false;
    if (!InsertColumn(floor->list, 0, "Description") || !InsertColumn(floor->list, 1, "Username") ||
        !InsertColumn(floor->list, 2, "Password"))
        return false;
    // A mask of 0 in wParam applies the whole value: these two extended styles are set and the
    // others cleared.
    SendMessageA(floor->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Not activated: the program's dialogs keep the activation.
    ShowWindow(floor->window, SW_SHOWNOACTIVATE);
    UpdateWindow(floor->window);
    PumpMessages();
    return true;
}

void DestroyFloorList(FloorList* floor) {
    // Destroying the frame destroys its child list as well.
    if (floor->window) DestroyWindow(floor->window);
    PumpMessages();
    memset(floor, 0, sizeof *floor);
}

double TimeFloorFill(FloorList* floor, const std::vector<BenchEntry>& entries, bool wide, double* paintMs) {
    HWND list = floor->list;
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    UpdateWindow(floor->window);
    PumpMessages();

    bool refused = false;
    double start = NowMs();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        LVITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = LVIF_PARAM;
        item.iItem = (int)i;
        item.lParam = (LPARAM)i;
        int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        if (row == -1) {
            refused = true;
            break;
        }
        SetCell(list, row, 0, entries[i].description, wide);
        SetCell(list, row, 1, entries[i].user, wide);
        SetCell(list, row, 2, entries[i].password, wide);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
    double painting = NowMs();
    UpdateWindow(list);
    double end = NowMs();
    *paintMs = end - painting;
    PumpMessages();
    return refused ? -1.0 : end - start;
}

// Expects the rows left by TimeFloorFill; on an empty list it would measure little more than a
// repaint.
double TimeFloorDelete(FloorList* floor) {
    HWND list = floor->list;
    UpdateWindow(floor->window);
    PumpMessages();
    double start = NowMs();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
    UpdateWindow(list);
    double end = NowMs();
    PumpMessages();
    return end - start;
}
