// Each field is turned into UTF-16 and folded to upper case before the
// comparison, as is the text, so that both follow the same case rules for
// every letter, not only the ASCII ones.
#include "ui/entryfind.h"

#include <stdlib.h>
#include <string.h>

#include "safe/entryfields.h"
#include "safe/securezero.h"
#include "safe/utf16.h"

namespace {

const int SearchedFields[] = {FieldDescription, FieldUserName, FieldWebAddress, FieldNotes};

// The folded UTF-16 form of the NUL-terminated UTF-8 text, on the heap for
// the caller (*size bytes, to be wiped); null when memory runs out or text
// is no UTF-8.
uint16_t* FoldedCopy(const char* text, UpperCaseFn upper, size_t* size) {
    uint32_t units = Utf16Length(text) + 1;
    *size = units * sizeof(uint16_t);
    uint16_t* copy = static_cast<uint16_t*>(malloc(*size));
    if (!copy) return nullptr;
    if (!Utf16FromUtf8(text, copy, units)) {
        free(copy);
        return nullptr;
    }
    if (units > 1) upper(copy, units - 1);
    return copy;
}

bool HoldsUnits(const uint16_t* haystack, const uint16_t* needle) {
    for (const uint16_t* start = haystack; *start != 0; ++start) {
        const uint16_t* a = start;
        const uint16_t* b = needle;
        while (*b != 0 && *a == *b) {
            ++a;
            ++b;
        }
        if (*b == 0) return true;
    }
    return false;
}

// Field index of entry as the user sees it, NUL-terminated on the heap
// (*size bytes, to be wiped); null when it is empty or cannot be read.
char* ShownField(const char* entry, int index, size_t* size) {
    uint32_t length = 0;
    const char* at = EntryFieldAt(entry, index, &length);
    if (!at || length == 0) return nullptr;
    *size = (size_t)length + 1;
    char* stored = static_cast<char*>(malloc(*size));
    if (!stored) return nullptr;
    memcpy(stored, at, length);
    stored[length] = '\0';
    if (index != FieldNotes) return stored;
    // Unescaping only ever shortens the notes.
    char* notes = static_cast<char*>(malloc(*size));
    bool unescaped = notes && UnescapeNotes(stored, notes, (uint32_t)*size);
    SecureZero(stored, *size);
    free(stored);
    if (!unescaped) {
        free(notes);
        return nullptr;
    }
    return notes;
}

}  // namespace

bool EntryContains(const char* entry, const char* text, UpperCaseFn upper) {
    if (text[0] == '\0') return true;
    size_t wantedSize = 0;
    uint16_t* wanted = FoldedCopy(text, upper, &wantedSize);
    if (!wanted) return false;
    bool found = false;
    for (int index : SearchedFields) {
        size_t fieldSize = 0;
        char* field = ShownField(entry, index, &fieldSize);
        if (!field) continue;
        size_t foldedSize = 0;
        uint16_t* folded = FoldedCopy(field, upper, &foldedSize);
        SecureZero(field, fieldSize);
        free(field);
        if (folded) {
            found = HoldsUnits(folded, wanted);
            SecureZero(folded, foldedSize);
            free(folded);
        }
        if (found) break;
    }
    SecureZero(wanted, wantedSize);
    free(wanted);
    return found;
}

int FindNextRow(const FindRows& rows, int after, const char* text) {
    if (text[0] == '\0' || rows.rowCount <= 0) return -1;
    if (after < -1 || after >= rows.rowCount) after = -1;
    int first = after + 1;
    for (int step = 0; step < rows.rowCount; ++step) {
        int row = (first + step) % rows.rowCount;
        const char* entry = rows.rowEntry(rows.context, row);
        if (entry && EntryContains(entry, text, rows.upper)) return row;
    }
    return -1;
}
