/*
 * Keeps a growable array of pointers to heap strings, each NUL-terminated and owned by the list
 * while it sits below count. Text comes in as a fresh copy, or with take as the caller's own
 * block, and a full array is grown before the new pointer is stored. PopLast and ExchangeAt pass a
 * string out to the caller, while removing and truncating wipe its bytes before freeing it.
 * Splitting and appending a whole list undo their own additions on failure, so the earlier items
 * stay in place.
 */
#include "safe/stringlist.h"

#include <stdlib.h>
#include <string.h>

#include "safe/securezero.h"

namespace {

// Slot arrays of this many entries or more are refused.
const uint64_t MaxSlots = uint64_t(1) << 30;

// Items hold account passwords, so their bytes are wiped before the heap
// gets them back: each goes with WipeAndFreeText.

bool LengthOf(const char* s, uint32_t* length) {
    size_t n = strlen(s);
    if (n > UINT32_MAX) return false;
    *length = uint32_t(n);
    return true;
}

// Position of the first occurrence of delimiter (d > 0 bytes, none of them
// NUL) in text[from, end), or end when there is none.
size_t FindDelimiter(const char* text, size_t from, size_t end, const char* delimiter, size_t d) {
    const char first = delimiter[0];
    size_t i = from;
    while (end - i >= d) {
        // The search ends at the last place where the whole delimiter still fits, so memcmp never
        // reads past end: for "::" in "a::b", three start positions are looked at and the hit is
        // 1.
        const void* hit = memchr(text + i, first, end - i - d + 1);
        if (!hit) break;
        i = size_t(static_cast<const char*>(hit) - text);
        if (memcmp(text + i + 1, delimiter + 1, d - 1) == 0) return i;
        ++i;
    }
    return end;
}

}  // namespace

char* DupBytes(const char* p, uint32_t n) {
    size_t size = size_t(n) + 1;
    // Where size_t has 32 bits, an n of UINT32_MAX wraps the size to 0.
    if (size == 0) return nullptr;
    char* copy = static_cast<char*>(malloc(size));
    if (!copy) return nullptr;
    if (n) memcpy(copy, p, n);
    copy[n] = '\0';
    return copy;
}

char* DupString(const char* s) {
    uint32_t n;
    if (!LengthOf(s, &n)) return nullptr;
    return DupBytes(s, n);
}

char* StringList::GetAt(uint32_t index) const {
    return index < count ? items[index] : nullptr;
}

bool StringList::Grow() {
    // Full arrays go from 0 slots to 2, 6, 14 and so on. Staying under MaxSlots also keeps the
    // byte size from overflowing with 32-bit pointers.
    uint64_t newCapacity = uint64_t(count) * 2 + 2;
    if (newCapacity >= MaxSlots) return false;
    char** slots = static_cast<char**>(malloc(size_t(newCapacity) * sizeof(char*)));
    if (!slots) return false;
    if (count) memcpy(slots, items, size_t(count) * sizeof(char*));
    free(items);
    items = slots;
    capacity = uint32_t(newCapacity);
    return true;
}

// With take, s becomes the list's only on true; after false the caller still has to free it.
bool StringList::Append(char* s, bool take) {
    if (!s) return false;
    if (!take) {
        uint32_t n;
        return LengthOf(s, &n) && AppendBytes(s, n);
    }
    if (capacity <= count && !Grow()) return false;
    items[count++] = s;
    return true;
}

bool StringList::AppendBytes(const char* p, uint32_t n) {
    // The copy is made before any growth so that a failed copy leaves even
    // the slot array as it was.
    char* copy = DupBytes(p, n);
    if (!copy) return false;
    if (capacity <= count && !Grow()) {
        WipeAndFreeText(copy);
        return false;
    }
    items[count++] = copy;
    return true;
}

char* StringList::PopLast() {
    if (count == 0) return nullptr;
    return items[--count];
}

// Null means nothing was exchanged, and a taken s is then still the caller's. Otherwise the caller
// owns the returned string.
char* StringList::ExchangeAt(uint32_t index, char* s, bool take) {
    if (index >= count || !s) return nullptr;
    char* incoming = take ? s : DupString(s);
    if (!incoming) return nullptr;
    char* old = items[index];
    items[index] = incoming;
    return old;
}

void StringList::ReplaceAt(uint32_t index, char* s, bool take) {
    // Unlike Append, this disposes of a taken s even when there is no slot for it.
    if (index >= count) {
        if (take) WipeAndFreeText(s);
        return;
    }
    char* old = ExchangeAt(index, s, take);
    // Handing an item back to its own slot must not free it.
    if (old != s) WipeAndFreeText(old);
}

void StringList::RemoveAt(uint32_t index) {
    if (index >= count) return;
    WipeAndFreeText(items[index]);
    memmove(items + index, items + index + 1, size_t(count - index - 1) * sizeof(char*));
    --count;
}

void StringList::Truncate(uint32_t n) {
    while (count > n) {
        --count;
        WipeAndFreeText(items[count]);
        items[count] = nullptr;
    }
}

void StringList::Release() {
    Truncate(0);
    free(items);
    items = nullptr;
    capacity = 0;
}

bool StringList::SplitBytes(const char* text, const char* delimiter, uint32_t n) {
    const uint32_t before = count;
    if (!text) return true;
    const size_t d = delimiter ? strlen(delimiter) : 0;
    if (d == 0) return false;

    const void* nul = memchr(text, '\0', n);
    const size_t end = nul ? size_t(static_cast<const char*>(nul) - text) : size_t(n);

    size_t start = 0;
    for (;;) {
        size_t stop = FindDelimiter(text, start, end, delimiter, d);
        if (!AppendBytes(text + start, uint32_t(stop - start))) {
            Truncate(before);
            return false;
        }
        // A real match lies at least d bytes before end, so stop equal to end marks the last
        // piece. "a,b," split at "," gives "a", "b" and an empty string; empty text gives one
        // empty string.
        if (stop == end) return true;
        start = stop + d;
    }
}

bool StringList::Split(const char* text, const char* delimiter) {
    if (!text) return SplitBytes(text, delimiter, 0);
    uint32_t n;
    if (!LengthOf(text, &n)) return false;
    return SplitBytes(text, delimiter, n);
}

char* StringList::Join(const char* delimiter) const {
    const size_t d = delimiter ? strlen(delimiter) : 0;
    if (count == 0) return DupBytes("", 0);

    // One byte for the NUL, then delimiters only between items: "a", "b", "c" with ", " need 1 + 1
    // + 3 + 3 = 8.
    size_t total = 1;
    for (uint32_t i = 0; i < count; ++i) {
        size_t piece = strlen(items[i]) + (i ? d : 0);
        if (total + piece < total) return nullptr;
        total += piece;
    }
    char* joined = static_cast<char*>(malloc(total));
    if (!joined) return nullptr;

    char* out = joined;
    for (uint32_t i = 0; i < count; ++i) {
        if (i && d) {
            memcpy(out, delimiter, d);
            out += d;
        }
        size_t n = strlen(items[i]);
        memcpy(out, items[i], n);
        out += n;
    }
    *out = '\0';
    return joined;
}

bool StringList::Collapse(const char* delimiter) {
    char* joined = Join(delimiter);
    if (!joined) return false;
    // The join must be complete before the items it read are wiped. The Append that follows needs
    // new slots only if the list had none, so its failure cannot lose items.
    Truncate(0);
    if (!Append(joined, true)) {
        WipeAndFreeText(joined);
        return false;
    }
    return true;
}

void StringList::Exchange(StringList& other) {
    char** otherItems = other.items;
    uint32_t otherCapacity = other.capacity, otherCount = other.count;
    other.items = items;
    other.capacity = capacity;
    other.count = count;
    items = otherItems;
    capacity = otherCapacity;
    count = otherCount;
}

bool StringList::AppendAll(const StringList& other) {
    uint32_t before = count;
    for (uint32_t i = 0; i < other.count; ++i) {
        if (!Append(other.items[i])) {
            // Cuts back to the old end, so only what this call added goes.
            Truncate(before);
            return false;
        }
    }
    return true;
}
