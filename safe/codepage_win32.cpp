// The code page of the safe's texts on Windows: the system's ANSI code page.
#include "safe/codepage.h"

#include <windows.h>
#include <string.h>

bool AnsiFromWide(const uint16_t* wide, uint32_t n, char* out, uint32_t capacity, uint32_t* length) {
    if (capacity == 0 || n >= 0x7FFFFFFF || capacity >= 0x7FFFFFFF) return false;
    if (n == 0) {
        out[0] = '\0';
        *length = 0;
        return true;
    }
    const wchar_t* text = reinterpret_cast<const wchar_t*>(wide);
    UINT codePage = GetACP();
    // Neither a best fit (a look-alike) nor the default character ("?")
    // may stand for a character; UTF-8 as the system's code page holds all.
    BOOL usedDefault = FALSE;
    bool utf8 = codePage == CP_UTF8;
    int got = WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, text,
                                  (int)n, out, (int)capacity - 1, nullptr, utf8 ? nullptr : &usedDefault);
    if (got <= 0 || usedDefault) return false;
    out[got] = '\0';
    // What comes back must be exactly what went in, whatever the code page's
    // tables call a direct mapping.
    wchar_t back[64];
    wchar_t* check = back;
    wchar_t* allocated = nullptr;
    if (n + 1 > sizeof back / sizeof back[0]) {
        allocated = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (n + 1) * sizeof(wchar_t)));
        if (allocated == nullptr) return false;
        check = allocated;
    }
    int units = MultiByteToWideChar(codePage, 0, out, got, check, (int)n + 1);
    bool same = units == (int)n && memcmp(check, text, n * sizeof(wchar_t)) == 0;
    SecureZeroMemory(check, (n + 1) * sizeof(wchar_t));
    if (allocated != nullptr) HeapFree(GetProcessHeap(), 0, allocated);
    if (!same) {
        SecureZeroMemory(out, (size_t)got);
        return false;
    }
    *length = (uint32_t)got;
    return true;
}

bool WideFromAnsi(const char* text, uint32_t n, uint16_t* out, uint32_t capacity, uint32_t* length) {
    if (n == 0) {
        *length = 0;
        return true;
    }
    if (n >= 0x7FFFFFFF || capacity >= 0x7FFFFFFF) return false;
    int units = MultiByteToWideChar(CP_ACP, 0, text, (int)n, reinterpret_cast<wchar_t*>(out), (int)capacity);
    if (units <= 0) return false;
    *length = (uint32_t)units;
    return true;
}
