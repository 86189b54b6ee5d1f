// Reads every row of a list view in another process through one block of
// memory placed in that process, reused for every call, so that reading
// 10,000 rows takes seconds rather than minutes.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct ListRowRead {
    LPARAM data;
    std::string cells[3];  // UTF-8
};

struct RemoteList {
    HWND list;
    HANDLE process;
    char* block;   // an LVITEMW followed by the text buffer, in the other process
};

bool OpenRemoteList(RemoteList* remote, HWND list);
void CloseRemoteList(RemoteList* remote);
// Sets the state bits of mask of a row (-1: of every row) to those of state,
// as LVM_SETITEMSTATE does.
bool SetRemoteRowState(RemoteList* remote, int row, UINT state, UINT mask);
// Item data and the three cells of every row, top to bottom.
bool ReadAllRows(RemoteList* remote, std::vector<ListRowRead>* rows);
