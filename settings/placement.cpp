// Geometry rules over the settings store. All comparisons are on signed 32-bit
// values; differences are taken in 64 bits so that no rectangle can overflow.
#include "settings/placement.h"

#include <stdio.h>
#include <string.h>

namespace {

// Turns a window's normal rectangle and a list's column widths into named numbers in a
// SettingsStore, and back into a move or a set of widths. A restore takes two steps:
// StoredPlacement fills a WindowPosition, using the current rectangle where nothing is stored, and
// ClampPlacement then corrects it in place. RestoredPlacement chains the two for a caller that
// already knows the work area. Nothing is kept between calls, and a value name that does not fit
// ends the operation.
int32_t Difference(int32_t high, int32_t low) {
    return (int32_t)((int64_t)high - (int64_t)low);
}

// The names are built together before the store is touched, so a prefix that is too long leaves no
// half-saved placement.
struct PlacementNames {
    char x[ValueNameCapacity];
    char y[ValueNameCapacity];
    char dx[ValueNameCapacity];
    char dy[ValueNameCapacity];
};

// The chain stops at the first name that does not fit and leaves the later buffers unset, so the
// names may be used only after true.
bool BuildPlacementNames(const char* prefix, PlacementNames* names) {
    return BuildValueName(names->x, sizeof names->x, prefix, "_x") &&
           BuildValueName(names->y, sizeof names->y, prefix, "_y") &&
           BuildValueName(names->dx, sizeof names->dx, prefix, "_dx") &&
           BuildValueName(names->dy, sizeof names->dy, prefix, "_dy");
}

}  // namespace

bool BuildValueName(char* out, uint32_t capacity, const char* prefix, const char* suffix) {
    size_t prefixLength = strlen(prefix);
    size_t suffixLength = strlen(suffix);
    // The 1 is for the closing NUL: with a capacity of 260 and the suffix "_dx", the longest
    // prefix that fits has 256 characters.
    if (prefixLength + suffixLength + 1 > capacity) return false;
    memcpy(out, prefix, prefixLength);
    memcpy(out + prefixLength, suffix, suffixLength + 1);
    return true;
}

bool BuildColumnValueName(char* out, uint32_t capacity, const char* prefix, int column) {
    if (capacity == 0) return false;
    int length = snprintf(out, capacity, "%s_col%d", prefix, column);
    // snprintf returns the length the whole name needs without its NUL, so a length equal to
    // capacity already means a cut name. A 255-character prefix with "_col1" gives 260 and is
    // refused at a capacity of 260.
    return length >= 0 && (uint32_t)length < capacity;
}

void SavePlacementValues(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                         bool position, bool size) {
    PlacementNames names;
    if (!BuildPlacementNames(prefix, &names)) return;
    if (position) {
        store->WriteNumber(names.x, normal.left);
        store->WriteNumber(names.y, normal.top);
    }
    if (size) {
        // Sizes are stored rather than the far edges, so that a size can be restored without its
        // position: left 100 and right 740 store 640.
        store->WriteNumber(names.dx, Difference(normal.right, normal.left));
        store->WriteNumber(names.dy, Difference(normal.bottom, normal.top));
    }
}

bool StoredPlacement(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                     bool position, bool size, WindowPosition* out) {
    PlacementNames names;
    if (!BuildPlacementNames(prefix, &names)) return false;

    uint32_t flags = PlaceNoSize | PlaceNoMove | PlaceNoZOrder;
    int32_t x = normal.left;
    int32_t y = normal.top;
    int32_t width = Difference(normal.right, normal.left);
    int32_t height = Difference(normal.bottom, normal.top);

    if (position) {
        store->ReadNumber(names.x, &x, x);
        store->ReadNumber(names.y, &y, y);
        // This assignment would undo the size branch if it came after it. Position alone gives 5,
        // size alone 6, both 4, and neither 7, which moves nothing.
        flags = PlaceNoSize | PlaceNoZOrder;
    }
    if (size) {
        store->ReadNumber(names.dx, &width, width);
        store->ReadNumber(names.dy, &height, height);
        flags &= ~PlaceNoSize;
    }

    out->x = x;
    out->y = y;
    out->width = width;
    out->height = height;
    out->flags = flags;
    return true;
}

namespace {

// One coordinate against the work area's near and far edges.
int32_t ClampCorner(int32_t value, int32_t nearEdge, int32_t farEdge) {
    if (value < nearEdge) return nearEdge;
    // With edges 0 and 1920 the largest value kept is 1900, and 1901 goes to 0. On a monitor from
    // -1920 to 0 a corner at -100 stays, since negative coordinates are valid there.
    if ((int64_t)value > (int64_t)farEdge - WorkAreaMargin) return nearEdge;
    return value;
}

}  // namespace

void ClampPlacement(WindowPosition* placement, const PlacementRect* workArea, bool position,
                    bool size) {
    if (position) {
        if (workArea != nullptr) {
            placement->x = ClampCorner(placement->x, workArea->left, workArea->right);
            placement->y = ClampCorner(placement->y, workArea->top, workArea->bottom);
        } else {
            if (placement->x < 0) placement->x = 0;
            if (placement->y < 0) placement->y = 0;
        }
    }
    if (size) {
        // Only a lower bound: a stored width of -5 becomes 20, while one wider than the work area
        // is kept.
        if (placement->width < MinWindowSize) placement->width = MinWindowSize;
        if (placement->height < MinWindowSize) placement->height = MinWindowSize;
    }
}

bool RestoredPlacement(SettingsStore* store, const char* prefix, const PlacementRect& normal,
                       const PlacementRect* workArea, bool position, bool size,
                       WindowPosition* out) {
    // On false, out has not been written.
    if (!StoredPlacement(store, prefix, normal, position, size, out)) return false;
    ClampPlacement(out, workArea, position, size);
    return true;
}

void SaveColumnValues(SettingsStore* store, const char* prefix, const ColumnAccess& columns,
                      int count) {
    char name[ValueNameCapacity];
    for (int column = 0; column < count; ++column) {
        int32_t width = columns.get(columns.context, column);
        // Numbers stored earlier for this column and those after it stay as they were.
        if (width == 0) return;
        if (!BuildColumnValueName(name, sizeof name, prefix, column)) return;
        store->WriteNumber(name, width);
    }
}

void RestoreColumnValues(SettingsStore* store, const char* prefix, const ColumnAccess& columns,
                         int count) {
    char name[ValueNameCapacity];
    for (int column = 0; column < count; ++column) {
        int32_t current = columns.get(columns.context, column);
        // The current width is tested before the store is read, so a stored width cannot bring
        // back a column that now yields 0.
        if (current == 0) return;
        if (!BuildColumnValueName(name, sizeof name, prefix, column)) return;
        int32_t width = current;
        store->ReadNumber(name, &width, current);
        // The minimum also applies to the current width used as default: a column at 6 with
        // nothing stored is set to 10.
        if (width < MinColumnWidth) width = MinColumnWidth;
        columns.set(columns.context, column, width);
    }
}
