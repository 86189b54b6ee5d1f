// Text taken from the user's edits. An edit holds what was typed as UTF-16;
// a safe keeps 8-bit text in the ANSI code page. A character the code page
// has no exact form for (no look-alike, no "?") is refused before the text
// is used at all, and the user is told which field holds it and which
// character it is.
#pragma once
#include <windows.h>
#include <stdint.h>

// The edit's text as typed (at most capacity - 1 characters of it, as the
// edit's limit has it), converted to the ANSI code page exactly, into out
// (capacity bytes, always terminated). False when a character has no
// exact form there or the converted text does not fit: the message, naming
// field (the edit's label) and that character, has been shown over the
// dialog, and the edit has the focus with that character selected. The
// edit's text is left as it was either way.
bool TakeTypedText(HWND dialog, int control, const char* field, char* out, uint32_t capacity);

// The edit's text as typed into out (capacity bytes, always terminated) as
// UTF-8, for an entry, whose fields are UTF-8 in the program whatever the
// safe's format. Unless anyCharacter (a safe that keeps every character), a
// character the code page has no exact form for is refused as by
// TakeTypedText, and so is a text longer in the code page than a 1.0 safe's
// field (MaxFieldLength bytes); units is how much the edit may hold.
// Line breaks come out as LF. False, with the message shown, when refused.
bool TakeEntryText(HWND dialog, int control, const char* field, char* out, uint32_t capacity,
                   int units, bool anyCharacter);
