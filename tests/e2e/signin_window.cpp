// A sign-in window of the tests' own, to be typed into as a person's
// browser or mail program would be: a user-name edit (focused at the
// start), a password edit and OK, the default button. It writes what it
// holds to its record file after every change and at each OK, as UTF-8
// lines "name=value" ending with "end":
//   user, password    what the edits hold now
//   oks               how many times OK was pressed
//   ok-user, ok-password   what they held at the last OK
//   hotkey            "held" when it took Ctrl+Alt+A for itself, else "none"
// The file is replaced whole, so a reader never sees half of it.
//   signin_window.exe RECORD TITLE [hold-hotkey]
// With hold-hotkey it takes Ctrl+Alt+A first, as another program might.
#include <windows.h>
#include <shellapi.h>
#include <string>

#include "tests/e2e/signin_window.h"

namespace {

std::wstring recordPath;
std::wstring title;
bool holdHotkey = false;
bool hotkeyHeld = false;
int oks = 0;
std::string okUser, okPassword;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, NULL, NULL);
    return out;
}

std::string EditText(HWND dialog, int id) {
    HWND edit = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthW(edit);
    std::wstring text((size_t)length + 1, L'\0');
    GetWindowTextW(edit, &text[0], length + 1);
    text.resize((size_t)length);
    return Utf8(text);
}

// Written beside the record and moved over it; a reader that has the
// record open for a moment makes the move wait.
void WriteRecord(HWND dialog) {
    std::string text = "user=" + EditText(dialog, SignInUserEdit) + "\n" +
                       "password=" + EditText(dialog, SignInPasswordEdit) + "\n" +
                       "oks=" + std::to_string(oks) + "\n" + "ok-user=" + okUser + "\n" +
                       "ok-password=" + okPassword + "\n" +
                       "hotkey=" + (hotkeyHeld ? "held" : "none") + "\n" + "end\n";
    std::wstring partial = recordPath + L".new";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
    CloseHandle(file);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (MoveFileExW(partial.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        Sleep(5);
    }
}

INT_PTR OnInit(HWND dialog) {
    SetWindowTextW(dialog, title.c_str());
    if (holdHotkey) hotkeyHeld = RegisterHotKey(dialog, 1, MOD_CONTROL | MOD_ALT, 'A') != FALSE;
    WriteRecord(dialog);
    SetFocus(GetDlgItem(dialog, SignInUserEdit));
    return FALSE;
}

INT_PTR OnCommand(HWND dialog, WORD id, WORD code) {
    switch (id) {
    case IDOK:
        ++oks;
        okUser = EditText(dialog, SignInUserEdit);
        okPassword = EditText(dialog, SignInPasswordEdit);
        WriteRecord(dialog);
        break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    case SignInUserEdit:
    case SignInPasswordEdit:
        if (code == EN_CHANGE) WriteRecord(dialog);
        break;
    default: break;
    }
    return TRUE;
}

INT_PTR CALLBACK SignInProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnInit(dialog);
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 3) return 2;
    recordPath = args[1];
    title = args[2];
    holdHotkey = count > 3 && lstrcmpW(args[3], L"hold-hotkey") == 0;
    LocalFree(args);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(SignInDialog), NULL, SignInProc, 0);
    return 0;
}
