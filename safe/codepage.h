// The ANSI code page of the system, the one the safe's texts are kept in,
// to and from UTF-16. One Win32 form (the system's code page) and one POSIX
// form (Windows-1252, the code page of the systems the tests run on).
//
// A safe keeps 8-bit text, so a character the code page cannot hold exactly
// has no place in it: the conversion into the code page refuses it rather
// than putting "?" or a look-alike in its place.
#pragma once
#include <stdint.h>

// The n UTF-16 code units at wide as code-page text into out (capacity
// bytes, NUL-terminated), its length in bytes in *length. False when a
// character has no exact form in the code page or out is too small.
bool AnsiFromWide(const uint16_t* wide, uint32_t n, char* out, uint32_t capacity, uint32_t* length);
// The n bytes of code-page text at text as UTF-16 into out (capacity code
// units), the number of units in *length. False when out is too small.
bool WideFromAnsi(const char* text, uint32_t n, uint16_t* out, uint32_t capacity, uint32_t* length);

// The same conversions between code-page text and UTF-8, the program's own
// text, through UTF-16; ASCII passes as it is. The n bytes at text into out
// (capacity bytes, NUL-terminated), its length in bytes in *length.
// Utf8FromAnsi fails only when out is too small (three bytes a byte and the
// NUL always do). AnsiFromUtf8 fails as well when text is not UTF-8, or
// holds a character the code page has no exact form for: that character's
// code point is then in *refused (0 for any other failure).
bool Utf8FromAnsi(const char* text, uint32_t n, char* out, uint32_t capacity, uint32_t* length);
bool AnsiFromUtf8(const char* text, uint32_t n, char* out, uint32_t capacity, uint32_t* length,
                  uint32_t* refused);
// True when none of the n bytes at text is 0x80 or above.
bool IsAscii(const char* text, uint32_t n);
// The first code point of the UTF-8 text at p (end at p + n) in *point and
// its length in bytes; 0 when it is no UTF-8 character (a stray or missing
// continuation byte, an overlong form, a surrogate, above U+10FFFF).
uint32_t DecodeUtf8(const char* p, uint32_t n, uint32_t* point);
