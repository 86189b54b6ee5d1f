// Each field is copied and folded to upper case before the comparison, as is
// the text, so that both follow the same case rules whatever the code page.
#include "ui/entryfind.h"

#include <stdlib.h>
#include <string.h>

namespace {

const int SearchedFields = 2;  // description and user name; the password is never looked at

// A folded copy of length bytes of text, owned by the caller; null when
// memory runs out.
char* FoldedCopy(const char* text, size_t length, UpperCaseFn upper) {
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    if (length > 0) upper(copy, (uint32_t)length);
    return copy;
}

}  // namespace

bool EntryContains(const char* entry, const char* text, UpperCaseFn upper) {
    if (text[0] == '\0') return true;
    char* wanted = FoldedCopy(text, strlen(text), upper);
    if (!wanted) return false;
    bool found = false;
    const char* field = entry;
    for (int i = 0; i < SearchedFields && !found; ++i) {
        const char* end = strchr(field, '\t');
        size_t length = end ? (size_t)(end - field) : strlen(field);
        char* folded = FoldedCopy(field, length, upper);
        if (!folded) break;
        found = strstr(folded, wanted) != nullptr;
        free(folded);
        if (!end) break;
        field = end + 1;
    }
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
