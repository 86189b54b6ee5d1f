// Ordering of the entry list.
#include "ui/entrysort.h"
#include <stdlib.h>
#include <string.h>
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/stringlist.h"

namespace {


// strcmp on unsigned bytes, reduced to -1, 0, 1.
int CompareText(const char* x, const char* y) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(x);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(y);
    while (*p != '\0' && *p == *q) {
        ++p;
        ++q;
    }
    if (*p == *q) return 0;
    return *p < *q ? -1 : 1;
}

int CompareBytes(const char* x, uint32_t xn, const char* y, uint32_t yn) {
    uint32_t n = xn < yn ? xn : yn;
    int r = memcmp(x, y, n);  // memcmp compares as unsigned char
    if (r != 0) return r < 0 ? -1 : 1;
    if (xn == yn) return 0;
    return xn < yn ? -1 : 1;
}

bool IsSortMode(intptr_t mode) {
    return mode >= LowestSortMode && mode <= HighestSortMode;
}

// Descending modes are the odd ones.
int ApplyDirection(int result, intptr_t mode) {
    return (mode & 1) ? -result : result;
}

// The field at column of an entry, past `column` tabs; an entry with fewer
// fields has an empty one. Its length is capped as a stored field's is.
const char* LocateField(const char* entry, int column, uint32_t* length) {
    const char* p = entry;
    for (int skip = 0; skip < column && *p != '\0'; ++skip) {
        while (*p != '\0' && *p != '\t') ++p;
        if (*p == '\t') ++p;
    }
    uint32_t len = 0;
    while (p[len] != '\0' && p[len] != '\t') ++len;
    *length = len < MaxFieldLength ? len : MaxFieldLength;
    return p;
}

bool IsEntryIndex(intptr_t v) {
    return v >= 0 && static_cast<uint64_t>(v) <= UINT32_MAX;
}

// The field at column of the entry at index into out (FieldBufferSize
// bytes): the entry split at its tabs, a missing field empty, cut to the
// longest a safe keeps. False when there is no such entry.
bool CopyEntryField(const StringList& entries, uint32_t index, int column, char* out) {
    const char* entry = entries.GetAt(index);
    if (!entry) return false;
    StringList fields;
    if (!fields.Split(entry, "\t")) return false;
    const char* field = fields.GetAt(static_cast<uint32_t>(column));
    out[0] = '\0';
    if (field) strncpy(out, field, MaxFieldLength);
    out[MaxFieldLength] = '\0';
    return true;
}

}  // namespace

int CompareEntries(const StringList& entries, intptr_t a, intptr_t b, intptr_t mode) {
    if (!IsEntryIndex(a) || !IsEntryIndex(b) || !IsSortMode(mode)) return 0;
    int column = static_cast<int>(mode / 2);
    char first[FieldBufferSize];
    char second[FieldBufferSize];
    int result = 0;
    if (CopyEntryField(entries, static_cast<uint32_t>(a), column, first) &&
        CopyEntryField(entries, static_cast<uint32_t>(b), column, second))
        result = ApplyDirection(CompareText(first, second), mode);
    // The buffers may have held passwords.
    SecureZero(first, sizeof first);
    SecureZero(second, sizeof second);
    return result;
}

int CompareEntryTexts(const char* a, const char* b, int mode) {
    if (!IsSortMode(mode)) return 0;
    uint32_t an, bn;
    const char* x = LocateField(a, mode / 2, &an);
    const char* y = LocateField(b, mode / 2, &bn);
    return ApplyDirection(CompareBytes(x, an, y, bn), mode);
}

int NextSortMode(int mode, int column) {
    if (column < 0 || column > 2) return mode;
    int ascending = column * 2;
    return mode == ascending ? ascending + 1 : ascending;
}

int ClampSortMode(int mode) {
    if (mode < LowestSortMode) return LowestSortMode;
    if (mode > HighestSortMode) return HighestSortMode;
    return mode;
}

bool SortKeys::Build(const StringList& entries, int sortMode) {
    Release();
    if (!IsSortMode(sortMode)) return false;
    uint32_t n = entries.count;
    if (n > 0) {
        starts = static_cast<const char**>(malloc(n * sizeof *starts));
        lengths = static_cast<uint32_t*>(malloc(n * sizeof *lengths));
        if (!starts || !lengths) {
            Release();
            return false;
        }
    }
    int column = sortMode / 2;
    for (uint32_t i = 0; i < n; ++i) starts[i] = LocateField(entries.items[i], column, &lengths[i]);
    count = n;
    mode = sortMode;
    return true;
}

void SortKeys::Release() {
    free(starts);
    free(lengths);
    starts = nullptr;
    lengths = nullptr;
    count = 0;
    mode = -1;
}

int SortKeys::Compare(intptr_t a, intptr_t b) const {
    if (!IsEntryIndex(a) || !IsEntryIndex(b)) return 0;
    if (static_cast<uint64_t>(a) >= count || static_cast<uint64_t>(b) >= count) return 0;
    int r = CompareBytes(starts[a], lengths[a], starts[b], lengths[b]);
    return ApplyDirection(r, mode);
}
