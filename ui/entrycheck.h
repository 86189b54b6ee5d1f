// What an entry field may hold. Entries are stored as fields joined by tabs
// and entries joined by CR LF, with no escape, so neither may appear inside.
// A safe holds 8-bit text in the ANSI code page, so a character typed that
// the code page has no exact form for cannot be kept either.
#pragma once
#include <stdint.h>

// true when text holds no tab, carriage return or line feed.
bool IsStorableEntryField(const char* text);

// One character of a UTF-16 text: where it starts, how many code units it
// takes (two for a surrogate pair) and its code point.
struct TextCharacter {
    int offset;
    int units;
    uint32_t codePoint;
};
// Whether the code page holds the character of those code units exactly.
typedef bool (*HoldsCharacter)(const uint16_t* units, int count, void* context);
// The first character of text (length code units) that holds refuses, into
// found; false when it holds them all. A surrogate pair is one character; a
// surrogate without its other half is asked about alone.
bool FindUnheldCharacter(const uint16_t* text, int length, HoldsCharacter holds, void* context,
                         TextCharacter* found);
