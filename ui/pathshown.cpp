#include "ui/pathshown.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "safe/utf16.h"

namespace {

// text as UTF-16 in a buffer from malloc, when it is UTF-8 beyond ASCII;
// null otherwise (and when memory runs out), for the code page's call.
wchar_t* WideNamingPath(const char* text) {
    if (text == nullptr || !IsUtf8BeyondAscii(text)) return nullptr;
    uint32_t capacity = (uint32_t)strlen(text) + 1;  // never more units than bytes
    wchar_t* wide = static_cast<wchar_t*>(malloc(capacity * sizeof(wchar_t)));
    if (wide != nullptr && !WideFromUtf8(text, wide, capacity)) {
        free(wide);
        wide = nullptr;
    }
    return wide;
}

}  // namespace

int MessageBoxNamingPath(HWND owner, const char* text, const char* caption, UINT flags) {
    wchar_t* wide = WideNamingPath(text);
    if (wide == nullptr) return MessageBoxA(owner, text, caption, flags);
    // Captions are ASCII.
    wchar_t wideCaption[128];
    if (!WideFromUtf8(caption, wideCaption, 128)) wideCaption[0] = L'\0';
    int answer = MessageBoxW(owner, wide, wideCaption, flags);
    free(wide);
    return answer;
}

bool SetWindowTextNamingPath(HWND window, const char* text) {
    wchar_t* wide = WideNamingPath(text);
    if (wide == nullptr) return SetWindowTextA(window, text) != FALSE;
    bool set = SetWindowTextW(window, wide) != FALSE;
    free(wide);
    return set;
}

void SetStatusTextNamingPath(HWND bar, int part, const char* text) {
    wchar_t* wide = WideNamingPath(text);
    if (wide == nullptr) {
        SendMessageA(bar, SB_SETTEXTA, (WPARAM)part, (LPARAM)text);
        return;
    }
    SendMessageW(bar, SB_SETTEXTW, (WPARAM)part, (LPARAM)wide);
    free(wide);
}
