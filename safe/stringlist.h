// Growable array of heap-owned, NUL-terminated 8-bit strings.
// Every string in the list comes from the C heap (malloc) and is freed by the
// list; a string handed over with take == true must come from the same heap,
// in practice from DupBytes, DupString, Join or PopLast. Items hold
// passwords, so the list wipes each one before it frees it.
#pragma once
#include <stdint.h>
#include <stddef.h>

char* DupBytes(const char* p, uint32_t n);
char* DupString(const char* s);

struct StringList {
    char** items = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;

    StringList() = default;
    ~StringList() { Release(); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    char* GetAt(uint32_t index) const;
    bool Append(char* s, bool take);
    bool Append(const char* s) { return Append(const_cast<char*>(s), false); }
    bool AppendBytes(const char* p, uint32_t n);
    char* PopLast();
    char* ExchangeAt(uint32_t index, char* s, bool take);
    void ReplaceAt(uint32_t index, char* s, bool take);
    void RemoveAt(uint32_t index);
    void Truncate(uint32_t n);
    void Release();
    bool SplitBytes(const char* text, const char* delimiter, uint32_t n);
    bool Split(const char* text, const char* delimiter);
    char* Join(const char* delimiter) const;
    bool Collapse(const char* delimiter);
    // Hands this list's items to other and takes other's.
    void Exchange(StringList& other);
    // Appends a copy of every item of other; false when memory runs out,
    // with the list as it was.
    bool AppendAll(const StringList& other);
    bool Grow();
};
