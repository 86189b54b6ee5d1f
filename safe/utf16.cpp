/*
 * Converts NUL-terminated text between UTF-8 and UTF-16 one character at a time, and answers two
 * questions about UTF-8 text. Each conversion decodes a character to its code point, checks that
 * its units and a terminator still fit, and only then writes them, so the output is never overrun.
 * On a refusal the output's first unit is set to NUL, so no half-converted path is left to be
 * used. DecodeUtf8 holds the validity rules, which the conversion from UTF-8 and IsUtf8BeyondAscii
 * share; Utf16Length does not use it and merely counts.
 */
#include "safe/utf16.h"

#include <stddef.h>

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The character at text, its length in bytes in *length; false when the
// bytes there are no UTF-8 character.
bool DecodeUtf8(const unsigned char* text, uint32_t* code, uint32_t* length) {
    unsigned char lead = text[0];
    // n is the byte count the lead byte announces, value gathers the payload bits, and least is
    // the smallest code point that needs n bytes.
    uint32_t n, value, least;
    if (lead < 0x80) {
        *code = lead;
        *length = 1;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, value = lead & 0x07, least = 0x10000;
    } else {
        // A continuation byte in lead position, or a byte from 0xF8 up, starts no character.
        return false;
    }
    // A NUL ends the text and is no continuation byte, so this never reads
    // past the terminator.
    for (uint32_t i = 1; i < n; ++i) {
        if (!IsContinuation(text[i])) return false;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the least of 0x80 for two bytes: without this test an
    // overlong form would yield a second spelling of a character, here even a NUL inside the text.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *code = value;
    *length = n;
    return true;
}

void ClearOnFailure(char* out, uint32_t capacity) {
    if (capacity > 0) out[0] = '\0';
}

void ClearOnFailure(uint16_t* out, uint32_t capacity) {
    if (capacity > 0) out[0] = 0;
}

}  // namespace

bool Utf16FromUtf8(const char* text, uint16_t* out, uint32_t capacity) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t at = 0;
    while (*p != 0) {
        uint32_t code, length;
        if (!DecodeUtf8(p, &code, &length)) {
            ClearOnFailure(out, capacity);
            return false;
        }
        uint32_t units = code >= 0x10000 ? 2 : 1;
        // The extra 1 keeps room for the terminator, so the write after the loop needs no check of
        // its own except for empty text with capacity 0.
        if (at + units + 1 > capacity) {
            ClearOnFailure(out, capacity);
            return false;
        }
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            code -= 0x10000;
            out[at++] = (uint16_t)(0xD800 | (code >> 10));
            out[at++] = (uint16_t)(0xDC00 | (code & 0x3FF));
        } else {
            out[at++] = (uint16_t)code;
        }
        p += length;
    }
    if (capacity == 0) return false;
    out[at] = 0;
    return true;
}

bool Utf8FromUtf16(const uint16_t* text, char* out, uint32_t capacity) {
    uint32_t at = 0;
    for (const uint16_t* p = text; *p != 0; ++p) {
        uint32_t code = *p;
        if (code >= 0xDC00 && code <= 0xDFFF) {
            ClearOnFailure(out, capacity);
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            // Reading p[1] stays inside the text: after a high surrogate at the very end it is the
            // terminator, which fails the range test.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) {
                ClearOnFailure(out, capacity);
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t)(p[1] - 0xDC00);
            // Steps over the low surrogate, which the loop would otherwise meet alone and refuse.
            ++p;
        }
        unsigned char bytes[4];
        uint32_t n;
        if (code < 0x80) {
            bytes[0] = (unsigned char)code, n = 1;
        } else if (code < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (code >> 6));
            bytes[1] = (unsigned char)(0x80 | (code & 0x3F)), n = 2;
        } else if (code < 0x10000) {
            bytes[0] = (unsigned char)(0xE0 | (code >> 12));
            bytes[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (code & 0x3F)), n = 3;
        } else {
            bytes[0] = (unsigned char)(0xF0 | (code >> 18));
            bytes[1] = (unsigned char)(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = (unsigned char)(0x80 | (code & 0x3F)), n = 4;
        }
        if (at + n + 1 > capacity) {
            ClearOnFailure(out, capacity);
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) out[at++] = (char)bytes[i];
    }
    if (capacity == 0) return false;
    out[at] = '\0';
    return true;
}

bool IsUtf8BeyondAscii(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool beyond = false;
    while (*p != 0) {
        uint32_t code, length;
        if (!DecodeUtf8(p, &code, &length)) return false;
        if (length > 1) beyond = true;
        p += length;
    }
    return beyond;
}

// Counts lead bytes without validating, so the result matches Utf16FromUtf8 only for well-formed
// text. A lead of 0xF0 or more stands for a surrogate pair and counts 2; the terminator is not
// counted.
uint32_t Utf16Length(const char* text) {
    uint32_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (IsContinuation(*p)) continue;
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units;
}
