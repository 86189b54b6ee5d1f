// Paths inside the program are UTF-8 on every platform; Windows takes and
// gives them as UTF-16. These two conversions are the only way between the
// two, used where a path meets a Win32 call. Both refuse what is no text
// (a byte sequence that is no UTF-8 character, an unpaired surrogate)
// rather than put a replacement character in its place: a path with one
// would name another file.
#pragma once
#include <stdint.h>

// The NUL-terminated UTF-8 text as NUL-terminated UTF-16 into out (capacity
// code units). False when text is not UTF-8 (a stray or missing
// continuation byte, an overlong form, a surrogate, above U+10FFFF) or out
// is too small; out is then an empty text when capacity allows.
bool Utf16FromUtf8(const char* text, uint16_t* out, uint32_t capacity);
// The NUL-terminated UTF-16 text as NUL-terminated UTF-8 into out (capacity
// bytes). False when a surrogate is unpaired or out is too small; out is
// then an empty text when capacity allows.
bool Utf8FromUtf16(const uint16_t* text, char* out, uint32_t capacity);
// How many UTF-16 code units the UTF-8 text takes: what a Win32 call counts
// a path's length in.
uint32_t Utf16Length(const char* text);
// True when text holds a byte above 127 and is UTF-8 throughout: a text
// that names a path outside ASCII. The program's other texts are ASCII or
// in the code page, where such a byte is all but never followed by exactly
// the continuation bytes UTF-8 asks for.
bool IsUtf8BeyondAscii(const char* text);

#if defined(_WIN32)
// wchar_t is a UTF-16 code unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "wchar_t holds one UTF-16 code unit");
inline bool WideFromUtf8(const char* text, wchar_t* out, uint32_t capacity) {
    return Utf16FromUtf8(text, reinterpret_cast<uint16_t*>(out), capacity);
}
inline bool Utf8FromWide(const wchar_t* text, char* out, uint32_t capacity) {
    return Utf8FromUtf16(reinterpret_cast<const uint16_t*>(text), out, capacity);
}
#endif
