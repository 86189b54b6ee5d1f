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
// LVM_INSERTITEMA at the end and LVM_SETITEMTEXTA for the three cells of
// every row (with wide, LVM_SETITEMTEXTW of the cells' UTF-8 made UTF-16),
// redraw on with the list invalidated, then UpdateWindow.
// *paintMs gets the UpdateWindow part. Negative when a row was refused.
double TimeFloorFill(FloorList* floor, const std::vector<BenchEntry>& entries, bool wide,
                     double* paintMs);
// One timed emptying of the filled list: redraw off, LVM_DELETEALLITEMS,
// redraw on with the list invalidated, then UpdateWindow.
double TimeFloorDelete(FloorList* floor);
