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
