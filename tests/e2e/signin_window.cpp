// A sign-in window of the tests' own, to be typed into as a person's
// browser or mail program would be: a user-name edit (focused at the
// start), a password edit and OK, the default button. It writes what it
// holds to its record file after every change and at each OK, as UTF-8
// lines "name=value" ending with "end":
//   user, password    what the edits hold now
//   oks               how many times OK was pressed
//   ok-user, ok-password   what they held at the last OK
//   hotkey            "held" when it took the global key asked for, else "none"
//   popup             what the window it opened itself holds (see popup-after)
//   flashes           how many times it took the front and gave it back
// The file is replaced whole, so a reader never sees half of it.
//   signin_window.exe RECORD TITLE [OPTION...]
// TITLE is UTF-8 written as hexadecimal digits, so that any character
// passes the command line. The options:
//   hold-hotkey            takes Ctrl+Alt+A first, as another program might
//   hold-password-hotkey   takes Ctrl+Alt+Shift+A first
//   topmost                stays in front of every other window
//   popup-after=N          once the user-name edit holds N characters, opens
//                          a window of its own that takes the focus
//   front-after=N:TITLE    then brings the dialog with that title (hex as
//                          above) to the front instead
//   close-after=N          then closes
//   retitle-after=N:TITLE  then takes that title (hex as above), as a page
//                          replaced by another in the same window
// And, told by a message (SignInFlashMessage): 200 ms later it takes the
// front for 300 ms by itself and gives it back to the window that had it.
#include <windows.h>
#include <shellapi.h>
#include <string>

#include "tests/e2e/signin_window.h"

namespace {

HINSTANCE instance;
std::wstring recordPath;
std::wstring title;
bool holdHotkey = false;
bool holdPasswordHotkey = false;
bool hotkeyHeld = false;
bool topmost = false;
size_t popupAfter = 0;
size_t frontAfter = 0;
std::wstring frontTitle;
HWND popup = NULL;
bool frontDone = false;
size_t closeAfter = 0;
size_t retitleAfter = 0;
std::wstring retitle;
bool retitleDone = false;
int flashes = 0;
HWND flashReturn = NULL;
const UINT_PTR FlashStartTimer = 1, FlashEndTimer = 2;
const UINT FlashDelayMs = 200, FlashMs = 300;
int oks = 0;
std::string okUser, okPassword;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, NULL, NULL);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), NULL, 0);
    std::wstring out((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &out[0], units);
    return out;
}

std::wstring FromHex(const std::wstring& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += (char)wcstol(hex.substr(i, 2).c_str(), NULL, 16);
    return Wide(bytes);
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
                       "hotkey=" + (hotkeyHeld ? "held" : "none") + "\n" +
                       "popup=" + (popup ? EditText(popup, SignInPopupEdit) : "") + "\n" +
                       "flashes=" + std::to_string(flashes) + "\n" +
                       "end\n";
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

HWND signIn = NULL;

INT_PTR CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetFocus(GetDlgItem(window, SignInPopupEdit));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == SignInPopupEdit && HIWORD(wParam) == EN_CHANGE) WriteRecord(signIn);
        return TRUE;
    default: return FALSE;
    }
}

// What a page may do as the user types: open a window of its own, or
// another program's window comes to the front.
void AfterUserTyped(HWND dialog) {
    size_t length = (size_t)GetWindowTextLengthW(GetDlgItem(dialog, SignInUserEdit));
    if (popupAfter && !popup && length >= popupAfter) {
        popup = CreateDialogParamW(instance, MAKEINTRESOURCEW(SignInPopupDialog), dialog,
                                   PopupProc, 0);
        if (popup) SetForegroundWindow(popup);
    }
    if (closeAfter && length >= closeAfter) {
        EndDialog(dialog, 0);
        return;
    }
    if (retitleAfter && !retitleDone && length >= retitleAfter) {
        retitleDone = true;
        SetWindowTextW(dialog, retitle.c_str());
    }
    if (frontAfter && !frontDone && length >= frontAfter) {
        frontDone = true;
        HWND other = FindWindowW(L"#32770", frontTitle.c_str());
        if (other) SetForegroundWindow(other);
    }
}

INT_PTR OnInit(HWND dialog) {
    signIn = dialog;
    SetWindowTextW(dialog, title.c_str());
    if (holdHotkey) hotkeyHeld = RegisterHotKey(dialog, 1, MOD_CONTROL | MOD_ALT, 'A') != FALSE;
    if (holdPasswordHotkey)
        hotkeyHeld = RegisterHotKey(dialog, 2, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'A') != FALSE;
    if (topmost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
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
        if (code != EN_CHANGE) break;
        WriteRecord(dialog);
        if (id == SignInUserEdit) AfterUserTyped(dialog);
        break;
    default: break;
    }
    return TRUE;
}

// A window of another program that takes the front for a moment, as a
// notification does, and gives it back.
INT_PTR OnTimer(HWND dialog, UINT_PTR id) {
    KillTimer(dialog, id);
    if (id == FlashStartTimer) {
        flashReturn = GetForegroundWindow();
        SetForegroundWindow(dialog);
        SetTimer(dialog, FlashEndTimer, FlashMs, NULL);
    } else if (id == FlashEndTimer) {
        if (flashReturn) SetForegroundWindow(flashReturn);
        ++flashes;
        WriteRecord(dialog);
    }
    return TRUE;
}

INT_PTR CALLBACK SignInProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnInit(dialog);
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_TIMER: return OnTimer(dialog, wParam);
    case SignInFlashMessage:
        SetTimer(dialog, FlashStartTimer, FlashDelayMs, NULL);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE module, HINSTANCE, LPSTR, int) {
    instance = module;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 3) return 2;
    recordPath = args[1];
    title = FromHex(args[2]);
    for (int i = 3; i < count; ++i) {
        std::wstring option = args[i];
        if (option == L"hold-hotkey") holdHotkey = true;
        if (option == L"hold-password-hotkey") holdPasswordHotkey = true;
        if (option == L"topmost") topmost = true;
        if (option.compare(0, 12, L"popup-after=") == 0)
            popupAfter = wcstoul(option.c_str() + 12, NULL, 10);
        if (option.compare(0, 12, L"close-after=") == 0)
            closeAfter = wcstoul(option.c_str() + 12, NULL, 10);
        if (option.compare(0, 14, L"retitle-after=") == 0) {
            size_t colon = option.find(L':');
            retitleAfter = wcstoul(option.c_str() + 14, NULL, 10);
            if (colon != std::wstring::npos) retitle = FromHex(option.substr(colon + 1));
        }
        if (option.compare(0, 12, L"front-after=") == 0) {
            size_t colon = option.find(L':');
            frontAfter = wcstoul(option.c_str() + 12, NULL, 10);
            if (colon != std::wstring::npos) frontTitle = FromHex(option.substr(colon + 1));
        }
    }
    LocalFree(args);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(SignInDialog), NULL, SignInProc, 0);
    return 0;
}
