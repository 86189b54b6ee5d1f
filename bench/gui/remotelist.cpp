#include "bench/gui/remotelist.h"

#include <commctrl.h>
#include <stddef.h>
#include <string.h>

namespace {

// Rows are read in batches: their structures are written at once, the list
// fills them, and the whole batch is read back at once.
const int BatchRows = 256;
// A field holds at most 260 UTF-16 code units; the cells are read as
// UTF-16 (a strong safe's text is any character) and kept as UTF-8.
const size_t CellTextSize = 512;
const UINT ReadTimeoutMs = 5000;
// A change of every row's state makes the program walk every row.
const UINT ChangeTimeoutMs = 120000;

struct CellSlot {
    LVITEMW item;
    wchar_t text[CellTextSize];
};

std::string Utf8Of(const wchar_t* text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (bytes <= 1) return std::string();
    std::string out((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, NULL, NULL);
    out.resize((size_t)bytes - 1);
    return out;
}

const size_t BlockSize = sizeof(CellSlot) * 3 * BatchRows;

// True means the message was answered in time; the answer itself goes to *result, which stays
// untouched on failure.
bool Send(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result,
          UINT timeoutMs = ReadTimeoutMs) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, timeoutMs, &answer))
        return false;
    *result = (LRESULT)answer;
    return true;
}

char* RemoteSlot(RemoteList* remote, int index) {
    return remote->block + sizeof(CellSlot) * (size_t)index;
}

bool ReadBatch(RemoteList* remote, int first, int count, std::vector<ListRowRead>* rows) {
    std::vector<CellSlot> slots((size_t)count * 3);
    for (int i = 0; i < count * 3; ++i) {
        LVITEMW& item = slots[(size_t)i].item;
        memset(&item, 0, sizeof item);
        item.mask = i % 3 == 0 ? LVIF_PARAM | LVIF_TEXT : LVIF_TEXT;
        item.iItem = first + i / 3;
        item.iSubItem = i % 3;
        item.pszText = (wchar_t*)(RemoteSlot(remote, i) + offsetof(CellSlot, text));
        item.cchTextMax = (int)CellTextSize;
        slots[(size_t)i].text[0] = L'\0';
    }
    size_t bytes = sizeof(CellSlot) * slots.size();
    SIZE_T moved = 0;
    if (!WriteProcessMemory(remote->process, remote->block, slots.data(), bytes, &moved) ||
        moved != bytes)
        return false;
    for (int i = 0; i < count * 3; ++i) {
        LRESULT result = 0;
        char* item = RemoteSlot(remote, i);
        // The first cell with the item data, the others by their sub-item.
        bool sent = i % 3 == 0 ? Send(remote->list, LVM_GETITEMW, 0, (LPARAM)item, &result) && result
                               : Send(remote->list, LVM_GETITEMTEXTW, (WPARAM)(first + i / 3),
                                      (LPARAM)item, &result);
        if (!sent) return false;
    }
    if (!ReadProcessMemory(remote->process, remote->block, slots.data(), bytes, &moved) ||
        moved != bytes)
        return false;
    for (int i = 0; i < count * 3; ++i) {
        CellSlot& slot = slots[(size_t)i];
        slot.text[CellTextSize - 1] = L'\0';
        ListRowRead& row = (*rows)[(size_t)(first + i / 3)];
        if (i % 3 == 0) row.data = slot.item.lParam;
        row.cells[i % 3] = Utf8Of(slot.text);
    }
    return true;
}

}  // namespace

bool OpenRemoteList(RemoteList* remote, HWND list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    remote->list = list;
    remote->block = NULL;
    remote->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                  FALSE, pid);
    if (!remote->process) return false;
    remote->block = (char*)VirtualAllocEx(remote->process, NULL, BlockSize,
                                          MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote->block) {
        // Closed here, so a false return leaves nothing for the caller to release.
        CloseHandle(remote->process);
        remote->process = NULL;
        return false;
    }
    return true;
}

void CloseRemoteList(RemoteList* remote) {
    // Freeing the block needs the process handle, so it comes before CloseHandle. The cleared
    // fields make a second call do nothing.
    if (remote->block) VirtualFreeEx(remote->process, remote->block, 0, MEM_RELEASE);
    if (remote->process) CloseHandle(remote->process);
    remote->block = NULL;
    remote->process = NULL;
}

bool SetRemoteRowState(RemoteList* remote, int row, UINT state, UINT mask) {
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.stateMask = mask;
    item.state = state;
    SIZE_T moved = 0;
    if (!WriteProcessMemory(remote->process, remote->block, &item, sizeof item, &moved) ||
        moved != sizeof item)
        return false;
    LRESULT result = 0;
    return Send(remote->list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)remote->block, &result,
                ChangeTimeoutMs) &&
           result;
}

bool ReadAllRows(RemoteList* remote, std::vector<ListRowRead>* rows) {
    rows->clear();
    LRESULT count = 0;
    if (!Send(remote->list, LVM_GETITEMCOUNT, 0, 0, &count)) return false;
    // Sized up front because ReadBatch stores by index. 600 rows are read as 256, 256 and 88; an
    // empty list gives true and no rows. If a batch fails, the remaining rows keep their default
    // values.
    rows->resize((size_t)count);
    for (int first = 0; first < (int)count; first += BatchRows) {
        int n = (int)count - first < BatchRows ? (int)count - first : BatchRows;
        if (!ReadBatch(remote, first, n, rows)) return false;
    }
    return true;
}
