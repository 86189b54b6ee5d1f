// Ordering of the entry list.
#include "ui/entrysort.h"
#include <stdlib.h>
#include <string.h>
#include "safe/safefile.h"
#include "safe/codepage.h"
#include "safe/entryfields.h"
#include "safe/securezero.h"
#include "safe/utf16.h"
#include "safe/stringlist.h"

namespace {


// Takes lengths because a field inside an entry text may end at a tab rather than a terminator.
// When the common part is equal the shorter one sorts first, as in CompareText.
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
    // Mode 5 is column 2 (5 / 2) descending (5 & 1), so 1 becomes -1; a tie stays 0.
    return (mode & 1) ? -result : result;
}

// The field at column of an entry, past `column` tabs; an entry with fewer
// fields has an empty one. Its length is capped at the most a field holds.
const char* LocateField(const char* entry, int column, uint32_t* length) {
    const char* p = entry;
    for (int skip = 0; skip < column && *p != '\0'; ++skip) {
        while (*p != '\0' && *p != '\t') ++p;
        if (*p == '\t') ++p;
    }
    uint32_t len = 0;
    while (p[len] != '\0' && p[len] != '\t') ++len;
    *length = len < FieldTextSize - 1 ? len : FieldTextSize - 1;
    return p;
}

// A 1.0 safe's rows sort by the code page's bytes, as its file holds them:
// the field (UTF-8, length bytes, beyond ASCII) in the code page into out
// (FieldBufferSize bytes), its length capped as a stored field's is. False
// when the code page has no form for it; the field's own bytes sort then.
bool CodePageKey(const char* field, uint32_t length, char* out, uint32_t* keyLength) {
    char text[FieldTextSize];
    uint16_t wide[MaxFieldUnits + 1];
    memcpy(text, field, length);
    text[length] = '\0';
    bool done = Utf16FromUtf8(text, wide, MaxFieldUnits + 1);
    uint32_t units = 0;
    while (done && wide[units] != 0) ++units;
    done = done && AnsiFromWide(wide, units, out, FieldBufferSize, keyLength);
    if (done && *keyLength > MaxFieldLength) *keyLength = MaxFieldLength;
    SecureZero(text, sizeof text);
    SecureZero(wide, sizeof wide);
    return done;
}

// The comparison of two fields in the order given.
int CompareFields(const char* x, uint32_t xn, const char* y, uint32_t yn, bool codePageOrder) {
    if (!codePageOrder || (IsAscii(x, xn) && IsAscii(y, yn))) {
        if (codePageOrder) {
            xn = xn < MaxFieldLength ? xn : MaxFieldLength;
            yn = yn < MaxFieldLength ? yn : MaxFieldLength;
        }
        return CompareBytes(x, xn, y, yn);
    }
    char first[FieldBufferSize], second[FieldBufferSize];
    uint32_t fn = 0, sn = 0;
    const char* a = x;
    const char* b = y;
    if (!IsAscii(x, xn) && CodePageKey(x, xn, first, &fn)) a = first, xn = fn;
    if (!IsAscii(y, yn) && CodePageKey(y, yn, second, &sn)) b = second, yn = sn;
    xn = xn < MaxFieldLength ? xn : MaxFieldLength;
    yn = yn < MaxFieldLength ? yn : MaxFieldLength;
    int r = CompareBytes(a, xn, b, yn);
    // The keys may have been passwords.
    SecureZero(first, sizeof first);
    SecureZero(second, sizeof second);
    return r;
}

bool IsEntryIndex(intptr_t v) {
    return v >= 0 && static_cast<uint64_t>(v) <= UINT32_MAX;
}

}  // namespace

int CompareEntries(const StringList& entries, intptr_t a, intptr_t b, intptr_t mode, bool codePageOrder) {
    if (!IsEntryIndex(a) || !IsEntryIndex(b) || !IsSortMode(mode)) return 0;
    const char* x = entries.GetAt(static_cast<uint32_t>(a));
    const char* y = entries.GetAt(static_cast<uint32_t>(b));
    if (!x || !y) return 0;
    return CompareEntryTexts(x, y, static_cast<int>(mode), codePageOrder);
}

int CompareEntryTexts(const char* a, const char* b, int mode, bool codePageOrder) {
    if (!IsSortMode(mode)) return 0;
    uint32_t an, bn;
    const char* x = LocateField(a, mode / 2, &an);
    const char* y = LocateField(b, mode / 2, &bn);
    return ApplyDirection(CompareFields(x, an, y, bn, codePageOrder), mode);
}

int NextSortMode(int mode, int column) {
    if (column < 0 || column > 2) return mode;
    // Column 1 gives 2: a click in mode 2 returns 3, and a click in any other mode, 3 included,
    // returns 2.
    int ascending = column * 2;
    return mode == ascending ? ascending + 1 : ascending;
}

int ClampSortMode(int mode) {
    if (mode < LowestSortMode) return LowestSortMode;
    if (mode > HighestSortMode) return HighestSortMode;
    return mode;
}

bool SortKeys::Build(const StringList& entries, int sortMode, bool codePageOrder) {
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
    uint64_t beyondAscii = 0;
    for (uint32_t i = 0; i < n; ++i) {
        starts[i] = LocateField(entries.items[i], column, &lengths[i]);
        if (codePageOrder && !IsAscii(starts[i], lengths[i])) beyondAscii += lengths[i];
        else if (codePageOrder && lengths[i] > MaxFieldLength) lengths[i] = MaxFieldLength;
    }
    // The code page's form of a character beyond ASCII takes fewer bytes
    // than its UTF-8 form, so the fields' own lengths bound the keys.
    if (beyondAscii > 0) {
        if (beyondAscii > UINT32_MAX || !(converted = static_cast<char*>(malloc((size_t)beyondAscii)))) {
            Release();
            return false;
        }
        convertedSize = (uint32_t)beyondAscii;
        uint32_t used = 0;
        char key[FieldBufferSize];
        for (uint32_t i = 0; i < n; ++i) {
            if (IsAscii(starts[i], lengths[i])) continue;
            uint32_t keyLength = 0;
            if (!CodePageKey(starts[i], lengths[i], key, &keyLength)) {
                if (lengths[i] > MaxFieldLength) lengths[i] = MaxFieldLength;
                continue;
            }
            memcpy(converted + used, key, keyLength);
            starts[i] = converted + used;
            lengths[i] = keyLength;
            used += keyLength;
        }
        SecureZero(key, sizeof key);
    }
    count = n;
    mode = sortMode;
    return true;
}

void SortKeys::Release() {
    free(starts);
    free(lengths);
    // The keys may be passwords.
    if (converted) SecureZero(converted, convertedSize);
    free(converted);
    starts = nullptr;
    lengths = nullptr;
    converted = nullptr;
    convertedSize = 0;
    count = 0;
    mode = -1;
}

int SortKeys::Compare(intptr_t a, intptr_t b) const {
    if (!IsEntryIndex(a) || !IsEntryIndex(b)) return 0;
    // With count 0, before Build or after Release, this returns before the null arrays are read.
    if (static_cast<uint64_t>(a) >= count || static_cast<uint64_t>(b) >= count) return 0;
    int r = CompareBytes(starts[a], lengths[a], starts[b], lengths[b]);
    return ApplyDirection(r, mode);
}
