// The storable form of an entry field.
#include "ui/entrycheck.h"

bool IsStorableEntryField(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t' || *p == '\r' || *p == '\n') return false;
    }
    return true;
}
