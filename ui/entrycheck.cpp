// The storable form of an entry field.
#include "ui/entrycheck.h"

namespace {

// Scans text for separator bytes, or walks UTF-16 by whole characters until a callback refuses
// one.
bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool IsStorableEntryField(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t' || *p == '\r' || *p == '\n') return false;
    }
    return true;
}

bool FindUnheldCharacter(const uint16_t* text, int length, HoldsCharacter holds, void* context,
                         TextCharacter* found) {
    for (int at = 0; at < length;) {
        int units = 1;
        uint32_t codePoint = text[at];
        // The bounds test precedes the look ahead, so a high surrogate in the last position reads
        // nothing past length.
        if (IsHighSurrogate(text[at]) && at + 1 < length && IsLowSurrogate(text[at + 1])) {
            units = 2;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((uint32_t)(text[at] - 0xD800) << 10) + (uint32_t)(text[at + 1] - 0xDC00);
        }
        if (!holds(text + at, units, context)) {
            found->offset = at;
            found->units = units;
            found->codePoint = codePoint;
            return true;
        }
        // Steps over both halves of a pair, so its low half is not asked about alone.
        at += units;
    }
    // found stays unwritten here, also when length is zero.
    return false;
}
