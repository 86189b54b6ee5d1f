// Code-page text to and from UTF-8, on top of either form of the code page's
// conversion to and from UTF-16.
#include "safe/codepage.h"

#include <stdlib.h>
#include <string.h>

#include "safe/securezero.h"

namespace {

// The caller has found text to be ASCII, the same in both encodings. Testing capacity for 0 first
// keeps capacity - 1 from wrapping; five bytes need a capacity of at least 6.
bool CopyAscii(const char* text, uint32_t n, char* out, uint32_t capacity, uint32_t* length) {
    if (capacity == 0 || n > capacity - 1) return false;
    memcpy(out, text, n);
    out[n] = '\0';
    *length = n;
    return true;
}

// UTF-16 units of a field on the stack; longer texts take the heap.
const uint32_t StackUnits = 1024;

// Not copyable, because p may point into the object itself or to a block that its destructor
// frees.
struct Units {
    uint16_t stack[StackUnits];
    uint16_t* p = stack;
    uint32_t capacity = StackUnits;
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;
    Units() = default;
    // Called once, before any unit is written: what the buffer held is not carried into a new
    // block.
    bool Reserve(uint32_t n) {
        if (n <= capacity) return true;
        p = (uint16_t*)malloc((size_t)n * sizeof(uint16_t));
        // With a capacity of 0 the destructor wipes nothing through the null p.
        capacity = p != nullptr ? n : 0;
        return p != nullptr;
    }
    ~Units() {
        // How much was filled is not recorded, so the whole capacity is wiped, and before free,
        // while the block is still owned.
        SecureZero(p, (size_t)capacity * sizeof(uint16_t));
        if (p != stack) free(p);
    }
};

// out needs room for four bytes. U+20AC takes the third form: 0xE0 | 2, 0x80 | 0x02 and 0x80 |
// 0x2C give E2 82 AC.
uint32_t PutUtf8(uint32_t point, char* out) {
    if (point < 0x80) {
        out[0] = (char)point;
        return 1;
    }
    if (point < 0x800) {
        out[0] = (char)(0xC0 | point >> 6);
        out[1] = (char)(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = (char)(0xE0 | point >> 12);
        out[1] = (char)(0x80 | (point >> 6 & 0x3F));
        out[2] = (char)(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | point >> 18);
    out[1] = (char)(0x80 | (point >> 12 & 0x3F));
    out[2] = (char)(0x80 | (point >> 6 & 0x3F));
    out[3] = (char)(0x80 | (point & 0x3F));
    return 4;
}

uint32_t PutUnits(uint32_t point, uint16_t* out) {
    if (point < 0x10000) {
        out[0] = (uint16_t)point;
        return 1;
    }
    // Twenty bits remain, ten for each half: U+1F600 leaves 0xF600, which gives D83D and DE00.
    point -= 0x10000;
    out[0] = (uint16_t)(0xD800 | point >> 10);
    out[1] = (uint16_t)(0xDC00 | (point & 0x3FF));
    return 2;
}

}  // namespace

bool IsAscii(const char* text, uint32_t n) {
    // Eight bytes at a time: a high bit in any of them is a byte >= 0x80.
    const uint64_t HighBits = 0x8080808080808080ull;
    uint32_t i = 0;
    // OR keeps a high bit from any of the four words, so one test covers 32 bytes. memcpy reads
    // them whatever the alignment of text.
    for (; i + 32 <= n; i += 32) {
        uint64_t a, b, c, d;
        memcpy(&a, text + i, 8);
        memcpy(&b, text + i + 8, 8);
        memcpy(&c, text + i + 16, 8);
        memcpy(&d, text + i + 24, 8);
        if ((a | b | c | d) & HighBits) return false;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t a;
        memcpy(&a, text + i, 8);
        if (a & HighBits) return false;
    }
    for (; i < n; ++i)
        if ((unsigned char)text[i] >= 0x80) return false;
    return true;
}

uint32_t DecodeUtf8(const char* text, uint32_t n, uint32_t* point) {
    const unsigned char* p = (const unsigned char*)text;
    if (n == 0) return 0;
    unsigned char c = p[0];
    uint32_t length, value, least;
    if (c < 0x80) {
        *point = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2, value = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, value = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, value = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to p[length - 1].
    if (n < length) return 0;
    for (uint32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    // The lead and continuation tests let these through: E0 80 AF decodes to 0x2F, below 0x800,
    // and ED A0 80 to the surrogate 0xD800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *point = value;
    return length;
}

bool Utf8FromAnsi(const char* text, uint32_t n, char* out, uint32_t capacity, uint32_t* length) {
    if (IsAscii(text, n)) return CopyAscii(text, n, out, capacity, length);
    Units wide;
    uint32_t units = 0;
    if (!wide.Reserve(n) || !WideFromAnsi(text, n, wide.p, wide.capacity, &units)) return false;
    uint32_t at = 0;
    for (uint32_t i = 0; i < units; ++i) {
        uint32_t point = wide.p[i];
        // The bound on i + 1 comes before the read it guards. D83D DE00 joins as 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < units && wide.p[i + 1] >= 0xDC00 &&
            wide.p[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (wide.p[i + 1] - 0xDC00);
            ++i;
        }
        char bytes[4];
        uint32_t n = PutUtf8(point, bytes);
        // n here is this character's length and hides the parameter. Equality fails too, which
        // leaves a byte for the NUL; at stays below capacity, so the subtraction cannot wrap.
        if (capacity - at <= n) {
            SecureZero(out, at);
            return false;
        }
        memcpy(out + at, bytes, n);
        SecureZero(bytes, sizeof bytes);
        at += n;
    }
    out[at] = '\0';
    *length = at;
    return true;
}

bool AnsiFromUtf8(const char* text, uint32_t n, char* out, uint32_t capacity, uint32_t* length,
                  uint32_t* refused) {
    *refused = 0;
    if (IsAscii(text, n)) return CopyAscii(text, n, out, capacity, length);
    Units wide;
    if (!wide.Reserve(n)) return false;  // never more units than bytes
    uint32_t units = 0;
    for (uint32_t at = 0; at < n;) {
        uint32_t point = 0;
        uint32_t used = DecodeUtf8(text + at, n - at, &point);
        if (used == 0) return false;
        // One to three bytes give one unit and four bytes give two, so the n units reserved are
        // enough.
        units += PutUnits(point, wide.p + units);
        at += used;
    }
    if (AnsiFromWide(wide.p, units, out, capacity, length)) return true;
    // Which character it was: each on its own, until one has no form.
    for (uint32_t at = 0; at < n;) {
        uint32_t point = 0;
        // used cannot be 0 here, since the first pass decoded the same bytes, so at moves on each
        // time.
        uint32_t used = DecodeUtf8(text + at, n - at, &point);
        uint16_t one[2];
        char bytes[8];
        uint32_t unused = 0;
        // If each character converts on its own, the loop ends with *refused still 0, as when out
        // was merely too small.
        bool held = AnsiFromWide(one, PutUnits(point, one), bytes, sizeof bytes, &unused);
        SecureZero(bytes, sizeof bytes);
        SecureZero(one, sizeof one);
        if (!held) {
            *refused = point;
            break;
        }
        at += used;
    }
    return false;
}
