// Ordering of the entry list: the comparison the list control sorts with,
// the header-click toggle of the sort mode, and a per-sort cache of the
// sorted column. Portable: no window types here.
//
// Sort mode (UiHost::sortMode, kept in the setting "Last_Sort"): twice the column number plus one
// for descending. 0/1 Description, 2/3 Username, 4/5 Password.
#pragma once
#include <stdint.h>

struct StringList;

const int LowestSortMode = 0;
const int HighestSortMode = 5;

// The entries' texts are UTF-8. A 1.0 safe's rows sort as its file holds
// them (codePageOrder): by the bytes of each field in the code page, at most
// MaxFieldLength of them; a strong safe's by the UTF-8 bytes, which is the
// order of the characters' code points. Either is case-sensitive.
//
// Compares the entries at indexes a and b of entries by the field the mode
// names, like strcmp on unsigned bytes: -1, 0 or 1; the descending modes
// negate. No secondary key. 0 when either entry cannot be fetched or the
// mode is not 0..5.
int CompareEntries(const StringList& entries, intptr_t a, intptr_t b, intptr_t mode,
                   bool codePageOrder = true);

// Compares two entry texts by the field the mode names, as CompareEntries
// compares the entries themselves; 0 when the mode is not 0..5. Nothing is
// copied out of the texts but a field beyond ASCII in code-page order.
int CompareEntryTexts(const char* a, const char* b, int mode, bool codePageOrder = true);

// The mode after a click on column (0, 1, 2): ascending by that column, or
// descending when it was already ascending by it. Any other column leaves
// the mode as it is.
int NextSortMode(int mode, int column);

// Into 0..5.
int ClampSortMode(int mode);

// The sorted column of every entry, located once, so that a sort does not
// split both entries again for each comparison; in code-page order a field
// beyond ASCII is converted once into a key of its own. Holds pointers into
// the entries: valid only while the list is unchanged.
struct SortKeys {
    const char** starts = nullptr;
    uint32_t* lengths = nullptr;
    char* converted = nullptr;  // the code-page keys of fields beyond ASCII
    uint32_t convertedSize = 0;
    uint32_t count = 0;
    int mode = -1;

    SortKeys() = default;
    ~SortKeys() { Release(); }
    SortKeys(const SortKeys&) = delete;
    SortKeys& operator=(const SortKeys&) = delete;

    // false when memory runs out or the mode is not 0..5.
    bool Build(const StringList& entries, int sortMode, bool codePageOrder = true);
    void Release();
    // The same result as CompareEntries(a, b, mode, codePageOrder) on the
    // entries it was built from.
    int Compare(intptr_t a, intptr_t b) const;
};
