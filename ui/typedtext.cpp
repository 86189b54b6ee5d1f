/*
 * Takes the text of an edit as UTF-16 and hands it on either as code page bytes or as UTF-8. Where
 * the code page limits what may be kept, the text is first searched for a character without an
 * exact form, and only text that passes is converted for the caller. A refusal shows its message
 * first and then puts the focus and selection on the offending text. The caller's buffer is
 * emptied at the start and wiped whole on a refusal, and the UTF-16 copy is wiped before the
 * result is returned.
 */
#include "ui/typedtext.h"

#include <stdio.h>
#include <stdlib.h>
#include "res/captions.h"
#include "safe/codepage.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/utf16.h"
#include "ui/entrycheck.h"

namespace {

// The callback FindUnheldCharacter asks about a character. Only the success of the conversion
// counts; the bytes are wiped because they may be part of a password.
bool CodePageHolds(const uint16_t* units, int count, void*) {
    char bytes[16];
    uint32_t length = 0;
    bool held = AnsiFromWide(units, (uint32_t)count, bytes, sizeof bytes, &length);
    SecureZero(bytes, sizeof bytes);
    return held;
}

// With TRUE, WM_NEXTDLGCTL takes a window handle and keeps the dialog's default button right,
// which a bare SetFocus would not. It can select the whole text of the edit, so the selection is
// set after it. The range 0, -1 selects everything.
void SelectInEdit(HWND dialog, int control, int from, int to) {
    HWND edit = GetDlgItem(dialog, control);
    SendMessageW(dialog, WM_NEXTDLGCTL, (WPARAM)edit, TRUE);
    SendMessageW(edit, EM_SETSEL, (WPARAM)from, (LPARAM)to);
}

void ShowUnheldCharacter(HWND dialog, const char* field, const wchar_t* text, const TextCharacter& c,
                         UINT codePage) {
    // A character above U+FFFF takes two units: U+1F600 is D83D DE00, and both are copied. For a
    // one-unit character the second place is already the terminator.
    wchar_t shown[3] = {text[c.offset], c.units > 1 ? text[c.offset + 1] : L'\0', L'\0'};
    wchar_t message[400];
    _snwprintf(message, sizeof message / sizeof message[0],
               L"\"%hs\" holds the character \"%ls\" (U+%04X), which a safe cannot keep.\r\n"
               L"A safe keeps only the characters of this computer's code page (%u).",
               field, shown, (unsigned)c.codePoint, codePage);
    // _snwprintf writes no terminator when the text fills the buffer.
    message[sizeof message / sizeof message[0] - 1] = L'\0';
    MessageBoxW(dialog, message, WideErrorCaption, MB_OK | MB_ICONERROR);
}

void ShowTooLong(HWND dialog, const char* field) {
    char message[200];
    snprintf(message, sizeof message, "\"%s\" is too long for a safe.", field);
    MessageBoxA(dialog, message, "ERROR", MB_OK | MB_ICONERROR);
}

}  // namespace

bool TakeTypedText(HWND dialog, int control, const char* field, char* out, uint32_t capacity) {
    out[0] = '\0';
    // As many characters as the field holds bytes; an edit given more than
    // its limit (text set, not typed) is cut there, as before.
    wchar_t text[FieldBufferSize];
    // The room counts the terminator: a capacity of 100 reads at most 99 characters.
    int room = capacity < FieldBufferSize ? (int)capacity : (int)FieldBufferSize;
    int length = GetDlgItemTextW(dialog, control, text, room);
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text);
    TextCharacter unheld;
    uint32_t converted = 0;
    bool taken = false;
    if (FindUnheldCharacter(units, length, CodePageHolds, nullptr, &unheld)) {
        ShowUnheldCharacter(dialog, field, text, unheld, GetACP());
        SelectInEdit(dialog, control, unheld.offset, unheld.offset + unheld.units);
    } else if (!AnsiFromWide(units, (uint32_t)length, out, capacity, &converted)) {
        // Every character has its form, so it is the room that is short.
        ShowTooLong(dialog, field);
        SelectInEdit(dialog, control, 0, -1);
    } else {
        taken = true;
    }
    if (!taken) SecureZero(out, capacity);
    SecureZero(text, sizeof text);
    return taken;
}

namespace {

// CR LF pairs of text as LF, in place.
void KeepLineFeeds(wchar_t* text) {
    // Writing in place works because to never gets ahead of from. "a", CR, LF, "b" becomes "a",
    // LF, "b"; a CR without an LF after it stays.
    wchar_t* to = text;
    for (const wchar_t* from = text; *from != L'\0'; ++from)
        if (!(from[0] == L'\r' && from[1] == L'\n')) *to++ = *from;
    *to = L'\0';
}

// Whether the code page keeps the units, and in no more than a 1.0 field's
// bytes; the message is shown when not.
bool CodePageKeeps(HWND dialog, int control, const char* field, const wchar_t* text, int length) {
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text);
    TextCharacter unheld;
    if (FindUnheldCharacter(units, length, CodePageHolds, nullptr, &unheld)) {
        ShowUnheldCharacter(dialog, field, text, unheld, GetACP());
        SelectInEdit(dialog, control, unheld.offset, unheld.offset + unheld.units);
        return false;
    }
    // This conversion only measures: its bytes are wiped and just the answer is kept.
    char converted[FieldBufferSize];
    uint32_t bytes = 0;
    bool fits = AnsiFromWide(units, (uint32_t)length, converted, sizeof converted, &bytes);
    SecureZero(converted, sizeof converted);
    if (!fits) {
        ShowTooLong(dialog, field);
        SelectInEdit(dialog, control, 0, -1);
    }
    return fits;
}

}  // namespace

bool TakeEntryText(HWND dialog, int control, const char* field, char* out, uint32_t capacity,
                   int units, bool anyCharacter) {
    out[0] = '\0';
    size_t size = ((size_t)units + 1) * sizeof(wchar_t);
    wchar_t* text = static_cast<wchar_t*>(malloc(size));
    if (!text) return false;
    int length = GetDlgItemTextW(dialog, control, text, units + 1);
    // The check runs while the CR LF pairs are still there, so that the offset of a refused
    // character matches the edit's own text. After KeepLineFeeds the selection would be one unit
    // short for every line break before it.
    bool taken = anyCharacter || CodePageKeeps(dialog, control, field, text, length);
    if (taken) {
        KeepLineFeeds(text);
        taken = Utf8FromWide(text, out, capacity);
        if (!taken) {
            ShowTooLong(dialog, field);
            SelectInEdit(dialog, control, 0, -1);
        }
    }
    if (!taken) SecureZero(out, capacity);
    SecureZero(text, size);
    free(text);
    return taken;
}
