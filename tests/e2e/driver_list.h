// The list view of another process: its rows, cells, selection and header,
// read and set through memory in that process, and clicks on them with real
// mouse input.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// ---- The list view of another process -------------------------------------

int ListRowCount(HWND list);
bool ListRowSelected(HWND list, int row);
int ListSelectedCount(HWND list);
// The row with the focus rectangle, or -1.
int ListFocusedRow(HWND list);
// The one selected row; -1 when none or several are selected.
int ListOnlySelectedRow(HWND list);
std::string ListCellText(HWND list, int row, int column);
// The same as the list holds it, in UTF-16.
std::wstring WideListCellText(HWND list, int row, int column);
bool ListRowData(HWND list, int row, LPARAM* data);
bool SetListRowSelected(HWND list, int row, bool selected);
// Row bounds in the list's client coordinates.
bool ListRowRect(HWND list, int row, RECT* rect);
// The whole row is in the visible part of the list, below the header.
bool ListRowInView(HWND list, int row);
int ListColumnWidth(HWND list, int column);
bool SetListColumnWidth(HWND list, int column, int width);
HWND ListHeader(HWND list);
// The header item's HDI_FORMAT flags (HDF_SORTUP...); -1 when unreadable.
int ListHeaderFormat(HWND list, int column);
// Header item bounds in the header's client coordinates.
bool ListHeaderItemRect(HWND list, int column, RECT* rect);

typedef std::vector<std::string> Row;   // the cells of one row
std::vector<Row> ListRows(HWND list, int columns = 3);

// Clicks a column header at its centre with real mouse input; returns once
// the header has taken the mouse at the press and let it go at the release.
bool ClickListHeader(HWND list, int column);
// Real mouse input on a row, in its first column; with ctrl held for
// several. Returns once the whole selection shows it: the row alone
// selected, or with ctrl the row's selection turned over and the others as
// they were. A Ctrl+click the program saw without Ctrl is undone (the
// selection put back) and made again, and says so on standard error.
bool ClickListRow(HWND list, int row, bool ctrl = false);
bool DoubleClickListRow(HWND list, int row);
// A right-click on a row, in its first column (no wait for its effect).
bool RightClickListRow(HWND list, int row);
// Clicks the empty area below the last row, which clears the selection.
bool ClickBelowRows(HWND list);
// Double-clicks the empty area below the last row.
bool DoubleClickBelowRows(HWND list);
