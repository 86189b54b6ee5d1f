#include "ui/typedtext.h"

#include <stdio.h>
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "ui/entrycheck.h"

namespace {

const wchar_t ErrorCaption[] = L"ERROR";

// The flags of an exact conversion: with no best-fit look-alike, and with
// the default character reported. A UTF-8 code page holds every character
// but takes neither flag, only the refusal of a broken surrogate.
struct ExactConversion {
    UINT codePage;
    DWORD flags;
    bool reportsDefault;
};

ExactConversion AnsiConversion() {
    ExactConversion c;
    c.codePage = GetACP();
    c.reportsDefault = c.codePage != CP_UTF8;
    c.flags = c.reportsDefault ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    return c;
}

// Converts count UTF-16 units into out; 0 when a unit has no exact form or
// the result does not fit.
int ConvertExactly(const ExactConversion& c, const wchar_t* text, int count, char* out, int capacity) {
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(c.codePage, c.flags, text, count, out, capacity, nullptr,
                                c.reportsDefault ? &usedDefault : nullptr);
    return usedDefault ? 0 : n;
}

bool CodePageHolds(const uint16_t* units, int count, void* context) {
    char bytes[16];
    int n = ConvertExactly(*static_cast<const ExactConversion*>(context),
                           reinterpret_cast<const wchar_t*>(units), count, bytes, sizeof bytes);
    SecureZero(bytes, sizeof bytes);
    return n > 0;
}

void SelectInEdit(HWND dialog, int control, int from, int to) {
    HWND edit = GetDlgItem(dialog, control);
    SendMessageW(dialog, WM_NEXTDLGCTL, (WPARAM)edit, TRUE);
    SendMessageW(edit, EM_SETSEL, (WPARAM)from, (LPARAM)to);
}

void ShowUnheldCharacter(HWND dialog, const char* field, const wchar_t* text, const TextCharacter& c,
                         UINT codePage) {
    wchar_t shown[3] = {text[c.offset], c.units > 1 ? text[c.offset + 1] : L'\0', L'\0'};
    wchar_t message[400];
    _snwprintf(message, sizeof message / sizeof message[0],
               L"\"%hs\" holds the character \"%ls\" (U+%04X), which a safe cannot keep.\r\n"
               L"A safe keeps only the characters of this computer's code page (%u).",
               field, shown, (unsigned)c.codePoint, codePage);
    message[sizeof message / sizeof message[0] - 1] = L'\0';
    MessageBoxW(dialog, message, ErrorCaption, MB_OK | MB_ICONERROR);
}

void ShowTooLong(HWND dialog, const char* field) {
    char message[200];
    snprintf(message, sizeof message, "\"%s\" is too long for a safe.", field);
    MessageBoxA(dialog, message, "ERROR", MB_OK | MB_ICONERROR);
}

}  // namespace

bool TakeTypedText(HWND dialog, int control, const char* field, char* out, uint32_t capacity) {
    out[0] = '\0';
    // Room for one more character than any field holds tells a longer text.
    wchar_t text[MaxFieldLength + 2];
    int length = GetDlgItemTextW(dialog, control, text, sizeof text / sizeof text[0]);
    ExactConversion conversion = AnsiConversion();
    int converted = length > 0 ? ConvertExactly(conversion, text, length, out, (int)capacity - 1) : 0;
    TextCharacter unheld;
    bool taken = false;
    if (FindUnheldCharacter(reinterpret_cast<const uint16_t*>(text), length, CodePageHolds, &conversion,
                            &unheld)) {
        ShowUnheldCharacter(dialog, field, text, unheld, conversion.codePage);
        SelectInEdit(dialog, control, unheld.offset, unheld.offset + unheld.units);
    } else if (length > 0 && converted == 0) {
        ShowTooLong(dialog, field);
        SelectInEdit(dialog, control, 0, -1);
    } else {
        out[converted] = '\0';
        taken = true;
    }
    if (!taken) SecureZero(out, capacity);
    SecureZero(text, sizeof text);
    return taken;
}
