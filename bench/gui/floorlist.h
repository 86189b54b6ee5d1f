// The floor: a bare report list view of three columns in the benchmark's own
// process, filled with the same rows the program shows.
#pragma once
#include <windows.h>
#include <vector>

#include "bench/gui/benchentries.h"

struct FloorList {
    HWND window;   // top-level frame
    HWND list;     // its SysListView32 child, filling the client area
};

// A visible frame at this place and size, with the same list styles as the
// program's list.
bool CreateFloorList(FloorList* floor, const RECT& frame);
void DestroyFloorList(FloorList* floor);
// Handles whatever is queued for the benchmark's own windows.
void PumpMessages();

// One timed fill, in milliseconds, from an empty list: redraw off,
// LVM_INSERTITEMA and LVM_SETITEMTEXTA for the three cells of every row,
// redraw on with the list invalidated, then UpdateWindow. Rows are appended
// at the end, or put at the top as the program does when atTop is set.
// *paintMs gets the UpdateWindow part. Negative when a row was refused.
double TimeFloorFill(FloorList* floor, const std::vector<BenchEntry>& entries, bool atTop,
                     double* paintMs);
