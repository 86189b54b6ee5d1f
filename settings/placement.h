// Window and column geometry rules, free of any window: what is stored from a
// window's normal rectangle, where and how large a window comes back, and which
// column widths are saved and restored. The Win32 side (geometry_win32.cpp)
// reads the window manager and hands the numbers to these functions.
#pragma once
#include <stdint.h>
#include "settings/settingsstore.h"

// The move flags, with the values of SWP_NOSIZE, SWP_NOMOVE and SWP_NOZORDER.
const uint32_t PlaceNoSize = 0x0001;
const uint32_t PlaceNoMove = 0x0002;
const uint32_t PlaceNoZOrder = 0x0004;

const int32_t MinWindowSize = 20;   // smallest restored width and height
const int32_t WorkAreaMargin = 20;  // a corner this close to the work area's far edge or beyond goes to its near edge
const int32_t MinColumnWidth = 10;  // smallest restored column width

const uint32_t ValueNameCapacity = 260;

struct PlacementRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What the move call receives.
struct WindowPosition {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t flags;
};

// prefix + suffix ("Main_Window_Dim" + "_x"); false when it does not fit.
bool BuildValueName(char* out, uint32_t capacity, const char* prefix, const char* suffix);
// prefix formatted through "%s_col%d"; false when it does not fit.
bool BuildColumnValueName(char* out, uint32_t capacity, const char* prefix, int column);

// Stores the normal rectangle's corner (_x, _y) and/or its size (_dx, _dy).
void SavePlacementValues(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                         bool position, bool size);

// Every rectangle here is in screen coordinates: the Win32 side converts the
// window manager's workspace coordinates before and after.

// The stored corner and size where present, else the current ones of
// `normal`, with the move flags; no rule applied yet. The rectangle it
// gives is the one whose monitor is then chosen. False when nothing is to
// be moved (a value name could not be built).
bool StoredPlacement(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                     bool position, bool size, WindowPosition* out);

// The position and minimum-size rules, against the work area of the monitor
// the window comes back on (null when it could not be read): a corner left
// of or above the work area, or within 20 of its far edge or beyond, goes to
// the work area's left or top edge; without a work area only a negative
// coordinate goes to 0. Width and height are at least 20.
void ClampPlacement(WindowPosition* placement, const PlacementRect* workArea, bool position,
                    bool size);

// Both: the move that restores a window whose normal rectangle is `normal`.
bool RestoredPlacement(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                       const PlacementRect* workArea, bool position, bool size,
                       WindowPosition* out);

// A list's column widths as the column loops see them; get yields 0 for a
// column that does not exist.
struct ColumnAccess {
    int32_t (*get)(void* context, int column);
    void (*set)(void* context, int column, int32_t width);
    void* context;
};

// Saves widths from column 0 on, stopping at the first width 0.
void SaveColumnValues(SettingsStore* store, const char* prefix, const ColumnAccess& columns,
                      int count);
// Restores widths from column 0 on (stored, else current; at least 10),
// stopping at the first column whose current width is 0.
void RestoreColumnValues(SettingsStore* store, const char* prefix, const ColumnAccess& columns,
                         int count);
