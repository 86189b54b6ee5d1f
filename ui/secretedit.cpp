#include "ui/secretedit.h"

#include <commctrl.h>
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/utf16.h"
#include <stdlib.h>

namespace {

const char Filler[] = "x";

void InsertOne(HWND edit, char c, bool canUndo) {
    char one[2] = {c, '\0'};
    SendMessageA(edit, EM_REPLACESEL, canUndo ? TRUE : FALSE, (LPARAM)one);
}

// Characters from..to overwritten in place, a deletion of one at a time:
// deleting more at once would copy what is deleted.
void OverwriteRange(HWND edit, int from, int to) {
    for (int i = from; i < to; ++i) {
        SendMessageA(edit, EM_SETSEL, (WPARAM)i, (LPARAM)(i + 1));
        InsertOne(edit, Filler[0], false);
    }
}

void OverwriteText(HWND edit) {
    OverwriteRange(edit, 0, GetWindowTextLengthW(edit));
}

// What the next deletion would take, overwritten first, and selected again.
void OverwriteSelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    if (end <= start + 1) return;
    OverwriteRange(edit, (int)start, (int)end);
    SendMessageA(edit, EM_SETSEL, (WPARAM)start, (LPARAM)end);
}

// Typed characters, Backspace, Ctrl+X and Ctrl+V replace the selection;
// so does Enter where it makes a new line.
bool ReplacesSelection(HWND edit, WPARAM character) {
    if (character == '\r') return (GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE) != 0;
    return character >= 0x20 || character == '\b' || character == 0x18 || character == 0x16;
}

// Ctrl+Backspace: the word before the caret (back to a space), deleted
// the same careful way.
LRESULT DeleteWordBefore(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    if (start == end) {
        int room = GetWindowTextLengthW(edit) + 1;
        wchar_t* text = static_cast<wchar_t*>(malloc((size_t)room * sizeof(wchar_t)));
        if (!text) return 0;
        int length = GetWindowTextW(edit, text, room);
        int from = (int)start < length ? (int)start : length;
        while (from > 0 && text[from - 1] == L' ') --from;
        while (from > 0 && text[from - 1] != L' ') --from;
        SecureZero(text, (size_t)room * sizeof(wchar_t));
        free(text);
        SendMessageA(edit, EM_SETSEL, (WPARAM)from, (LPARAM)start);
    }
    OverwriteSelection(edit);
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)"");
    return 0;
}

const UINT_PTR SecretEditSubclassId = 1;

LRESULT OnSecretChar(HWND edit, WPARAM character, LPARAM lParam) {
    if (character == 0x1A) return 0;  // Ctrl+Z
    if (character == 0x7F) return DeleteWordBefore(edit);
    if (ReplacesSelection(edit, character)) OverwriteSelection(edit);
    return DefSubclassProc(edit, WM_CHAR, character, lParam);
}

// Delete takes the selection, Shift+Delete cuts it.
LRESULT OnSecretKeyDown(HWND edit, WPARAM key, LPARAM lParam) {
    if (key == VK_DELETE) {
        if (GetKeyState(VK_SHIFT) < 0) return SendMessageA(edit, WM_CUT, 0, 0);
        OverwriteSelection(edit);
    }
    return DefSubclassProc(edit, WM_KEYDOWN, key, lParam);
}

LRESULT OnSecretCut(HWND edit) {
    DefSubclassProc(edit, WM_COPY, 0, 0);
    OverwriteSelection(edit);
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)"");
    return 0;
}

// WM_CLEAR and WM_PASTE replace the selection.
LRESULT OnSecretReplace(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    OverwriteSelection(edit);
    return DefSubclassProc(edit, message, wParam, lParam);
}

// Before anything deletes a selection it is overwritten, so that the copy
// the edit makes of what it deletes holds filler. Undo is refused: it
// would copy what was deleted back in.
LRESULT CALLBACK SecretEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    switch (message) {
    case WM_CHAR: return OnSecretChar(edit, wParam, lParam);
    case WM_KEYDOWN: return OnSecretKeyDown(edit, wParam, lParam);
    case WM_CUT: return OnSecretCut(edit);
    case WM_CLEAR:
    case WM_PASTE: return OnSecretReplace(edit, message, wParam, lParam);
    case WM_UNDO:
    case EM_UNDO: return FALSE;
    default: return DefSubclassProc(edit, message, wParam, lParam);
    }
}

// The Undo buffer is overwritten by deleting filler that Undo keeps, as
// long as the longest field, so that it need not grow.
void OverwriteUndo(HWND edit, int longest) {
    SendMessageA(edit, EM_SETSEL, 0, (LPARAM)longest);
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)"");
    SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

// count filler characters at once in place of the selection: only where
// nothing secret would be copied by it.
void ReplaceSelectionWithFiller(HWND edit, int count) {
    if (count < 0) count = 0;
    char* filler = static_cast<char*>(malloc((size_t)count + 1));
    if (!filler) return;
    for (int i = 0; i < count; ++i) filler[i] = Filler[0];
    filler[count] = '\0';
    SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)filler);
    free(filler);
}

// Empties the edit whose text is filler or nothing.
void EmptyEdit(HWND edit) {
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)"");
}

}  // namespace

void PrepareSecretEdit(HWND dialog, int control) {
    PrepareSecretEditFor(dialog, control, (int)MaxFieldLength);
}

void PrepareSecretEditFor(HWND dialog, int control, int longest) {
    HWND edit = GetDlgItem(dialog, control);
    if (!edit) return;
    SetWindowSubclass(edit, SecretEditProc, SecretEditSubclassId, 0);
    LRESULT limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
    SendMessageA(edit, EM_SETLIMITTEXT, (WPARAM)longest, 0);
    // Nothing secret is there yet: the filler may go in at once.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    ReplaceSelectionWithFiller(edit, longest);
    OverwriteUndo(edit, longest);
    EmptyEdit(edit);
    SendMessageA(edit, EM_SETLIMITTEXT, (WPARAM)limit, 0);
}

void SetSecretEditText(HWND dialog, int control, const char* text) {
    HWND edit = GetDlgItem(dialog, control);
    if (!edit) return;
    OverwriteText(edit);
    EmptyEdit(edit);
    // UTF-8 in, as UTF-16 a character at a time: a surrogate pair, and a
    // line break as CR LF, go in together.
    uint32_t units = Utf16Length(text) + 1;
    wchar_t* wide = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    if (wide && WideFromUtf8(text, wide, units)) {
        for (uint32_t i = 0; wide[i] != L'\0';) {
            wchar_t one[3] = {wide[i], L'\0', L'\0'};
            uint32_t taken = 1;
            if (wide[i] == L'\n') {
                one[0] = L'\r';
                one[1] = L'\n';
            } else if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && wide[i + 1] != L'\0') {
                one[1] = wide[i + 1];
                taken = 2;
            }
            SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)one);
            SecureZero(one, sizeof one);
            i += taken;
        }
    }
    if (wide) {
        SecureZero(wide, units * sizeof(wchar_t));
        free(wide);
    }
    SendMessageA(edit, EM_SETSEL, 0, 0);
}

void WipeSecretEdit(HWND dialog, int control) {
    WipeSecretEditFor(dialog, control, (int)MaxFieldLength);
}

void WipeSecretEditFor(HWND dialog, int control, int longest) {
    HWND edit = GetDlgItem(dialog, control);
    if (!edit) return;
    SendMessageA(edit, EM_SETLIMITTEXT, (WPARAM)longest, 0);
    OverwriteText(edit);
    // Past the text lies what deletions left behind, never further than the
    // longest field: filler up to there, at once, fits the grown buffer.
    int length = GetWindowTextLengthW(edit);
    if (length < longest) {
        SendMessageA(edit, EM_SETSEL, (WPARAM)length, (LPARAM)length);
        ReplaceSelectionWithFiller(edit, longest - length);
    }
    OverwriteUndo(edit, longest);
    EmptyEdit(edit);
    RemoveWindowSubclass(edit, SecretEditProc, SecretEditSubclassId);
}
