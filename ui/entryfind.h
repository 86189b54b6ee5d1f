// Looking for a text in the entries behind the list's rows: in the
// description, the user name, the web address and the notes, never in the
// password, ignoring letter case. Portable: the case rules come from the
// caller.
#pragma once
#include <stdint.h>

// Turns length UTF-16 code units of text into upper case in place, by the
// system's rules (CharUpperBuffW in the program).
typedef void (*UpperCaseFn)(uint16_t* text, uint32_t length);

// Whether the description, the user name, the web address or the notes (as
// the user wrote them, not as stored) of entry, UTF-8 fields joined by tabs
// (safe/entryfields.h), hold text (UTF-8). The empty text is in every entry.
// False when memory for the comparison cannot be had.
bool EntryContains(const char* entry, const char* text, UpperCaseFn upper);

// The rows as shown, and how to reach the entry behind each.
struct FindRows {
    int rowCount;
    // The entry behind a row, or null when it cannot be read (skipped).
    const char* (*rowEntry)(void* context, int row);
    void* context;
    UpperCaseFn upper;
};

// The first row after `after` (-1: from the top), in the order shown and
// wrapping round from the last row to the first and on to `after` itself,
// whose entry holds text; -1 when none does or text is empty.
int FindNextRow(const FindRows& rows, int after, const char* text);
