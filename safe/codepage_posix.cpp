// The code page of the safe's texts on POSIX systems: Windows-1252.
#include "safe/codepage.h"

namespace {

// 0x80 to 0x9F; the five bytes the code page leaves free stand for the C1
// control of the same number, as Windows converts them.
const uint16_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint16_t WideOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? High1252[c - 0x80] : c; }

bool ByteOf(uint16_t unit, char* out) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        *out = (char)unit;
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (High1252[i] == unit) {
            *out = (char)(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

bool AnsiFromWide(const uint16_t* wide, uint32_t n, char* out, uint32_t capacity, uint32_t* length) {
    if (capacity == 0 || n > capacity - 1) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!ByteOf(wide[i], &out[i])) return false;
    }
    out[n] = '\0';
    *length = n;
    return true;
}

bool WideFromAnsi(const char* text, uint32_t n, uint16_t* out, uint32_t capacity, uint32_t* length) {
    if (n > capacity) return false;
    for (uint32_t i = 0; i < n; ++i) out[i] = WideOf((unsigned char)text[i]);
    *length = n;
    return true;
}
