// The Win32 side of typing an entry: the table of desktop operations the
// rules need (the window in front, the process rights from its token's
// integrity level, the shortcut's keys, SendInput with Unicode characters),
// the window to type into, the global keys and the messages.
#include <windows.h>
#include <dwmapi.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "app/application.h"
#include "app/mainwindow.h"
#include "desktop/testseam.h"
#include "desktop/typing.h"
#include "desktop/typingrule.h"
#include "res/resource.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "ui/entryfind.h"
#include "ui/ui.h"

namespace {

const int TypeLoginHotkey = 1;     // Ctrl+Alt+A
const int TypePasswordHotkey = 2;  // Ctrl+Alt+Shift+A
const UINT HotkeyLetter = 'A';
// Test seam: the end-to-end tests slow the typing down through this
// variable, so that they can bring another window to the front in the
// middle of it. Nothing else sets it.
const char KeyDelayVariable[] = "HUSHCABINET_TEST_KEY_MS";
const int TitleCapacity = 256;

const char ErrorCaption[] = "ERROR";
const char HotkeyTakenText[] =
    "Ctrl+Alt+A is already used by another program, so Hushcabinet cannot type with it.\r\n"
    "Free the keys in that program, then choose \"Type With Ctrl+Alt+A\" again.";
const char HotkeyRefusedText[] = "Windows did not give Hushcabinet the keys Ctrl+Alt+A.";
const char NoEntriesText[] = "There are no entries to type.";
const char SeveralCaption[] = "Type Into \"%s\"";
const char NoneCaption[] = "No Entry Matches \"%s\"";
const char NoneUntitledCaption[] = "No Entry Matches This Window";

// The keys of the shortcuts, which must be let go before the first key.
const int ListKeys[] = {VK_CONTROL, VK_SHIFT, 'V'};
const int HotkeyKeys[] = {VK_CONTROL, VK_MENU, VK_SHIFT, (int)HotkeyLetter};
struct Shortcut {
    const int* keys;
    int count;
};
const Shortcut ListShortcut = {ListKeys, sizeof ListKeys / sizeof ListKeys[0]};
const Shortcut HotkeyShortcut = {HotkeyKeys, sizeof HotkeyKeys / sizeof HotkeyKeys[0]};

// Windows of the shell that are no place to sign in: the taskbar, the
// desktop, and the notification area a display without a taskbar shows as
// a window of its own.
const char* const ShellClasses[] = {"Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman", "WorkerW",
                                    "__winex11_standalone_tray"};

bool hotkeyHeld = false;
// A typing, with its log-in or chooser, is under way; another waits not.
bool typing = false;
uint32_t keyDelayMs = 0;

HWND AsWindow(TypingWindow window) {
    return reinterpret_cast<HWND>(window);
}

TypingWindow AsTypingWindow(HWND window) {
    return reinterpret_cast<TypingWindow>(window);
}

bool InOwnProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId();
}

TypingWindow Foreground(void*) {
    return AsTypingWindow(GetForegroundWindow());
}

bool WindowExists(void*, TypingWindow window) {
    return IsWindow(AsWindow(window)) != FALSE;
}

bool OwnWindow(void*, TypingWindow window) {
    return InOwnProcess(AsWindow(window));
}

// The last sub-authority of the token's mandatory label: 0x2000 medium,
// 0x3000 high and so on.
ProcessRights TokenRights(HANDLE process) {
    ProcessRights rights = {false, 0};
    HANDLE token;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return rights;
    union {
        TOKEN_MANDATORY_LABEL label;
        BYTE bytes[128];
    } info;
    DWORD size = 0;
    if (GetTokenInformation(token, TokenIntegrityLevel, &info, sizeof info, &size)) {
        PSID sid = info.label.Label.Sid;
        if (IsValidSid(sid) && *GetSidSubAuthorityCount(sid) > 0) {
            rights.level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
            rights.known = true;
        }
    }
    CloseHandle(token);
    return rights;
}

ProcessRights WindowRights(void*, TypingWindow window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(AsWindow(window), &pid);
    HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
    ProcessRights rights = {false, 0};
    if (!process) return rights;
    rights = TokenRights(process);
    CloseHandle(process);
    return rights;
}

ProcessRights OwnRights(void*) {
    return TokenRights(GetCurrentProcess());
}

bool ShortcutKeysDown(void* context) {
    const Shortcut* shortcut = static_cast<const Shortcut*>(context);
    for (int i = 0; i < shortcut->count; ++i)
        if (GetAsyncKeyState(shortcut->keys[i]) & 0x8000) return true;
    return false;
}

uint32_t TickCount(void*) {
    return GetTickCount();
}

// Messages other threads send are answered meanwhile, so that none of them
// waits on the program; posted ones wait for the message loop.
void Pause(void*, uint32_t ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= ms) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_SENDMESSAGE);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

uint32_t ToUtf16(void*, const char* text, uint16_t* out, uint32_t capacity) {
    if (text[0] == '\0') return 0;
    int units =
        MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out), (int)capacity);
    return units > 0 ? (uint32_t)(units - 1) : 0;  // without the terminator
}

bool SendPress(INPUT* press) {
    press[0].type = INPUT_KEYBOARD;
    press[1] = press[0];
    press[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    bool sent = SendInput(2, press, sizeof(INPUT)) == 2;
    SecureZero(press, 2 * sizeof(INPUT));
    return sent;
}

// A Unicode character, whatever the keyboard layout would make of a key.
bool SendCharacter(void*, uint16_t unit) {
    INPUT press[2] = {};
    press[0].ki.wScan = unit;
    press[0].ki.dwFlags = KEYEVENTF_UNICODE;
    return SendPress(press);
}

bool SendKey(void*, TypedKey key) {
    INPUT press[2] = {};
    press[0].ki.wVk = key == TypedKeyTab ? VK_TAB : VK_RETURN;
    press[0].ki.wScan = (WORD)MapVirtualKeyA(press[0].ki.wVk, MAPVK_VK_TO_VSC);
    return SendPress(press);
}

TypingDesktop DesktopFor(const Shortcut* shortcut) {
    TypingDesktop desktop = {};
    desktop.context = const_cast<Shortcut*>(shortcut);
    desktop.foreground = Foreground;
    desktop.windowExists = WindowExists;
    desktop.ownWindow = OwnWindow;
    desktop.windowRights = WindowRights;
    desktop.ownRights = OwnRights;
    desktop.shortcutKeysDown = ShortcutKeysDown;
    desktop.tickCount = TickCount;
    desktop.pause = Pause;
    desktop.toUtf16 = ToUtf16;
    desktop.sendCharacter = SendCharacter;
    desktop.sendKey = SendKey;
    return desktop;
}

void ShowError(HWND owner, const char* text) {
    MessageBoxA(owner, text, ErrorCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Messages stand over the main window where it can be seen; else on their
// own, since the program has stepped back.
HWND MessageOwner() {
    HWND main = TheApp()->mainWindow;
    return IsWindowVisible(main) && !IsIconic(main) ? main : nullptr;
}

void Report(TypingResult result) {
    if (result != TypingDone) ShowError(MessageOwner(), TypingResultText(result));
}

// Whether target may be typed into; the user is told why not.
bool TargetAccepted(HWND target, const Shortcut* shortcut) {
    TypingResult check = CheckTypingTarget(DesktopFor(shortcut), AsTypingWindow(target));
    Report(check);
    return check == TypingDone;
}

void TypeEntryInto(HWND target, uint32_t index, TypingPlan plan, const Shortcut* shortcut) {
    char description[FieldBufferSize], user[FieldBufferSize], password[FieldBufferSize];
    TypingResult result = TypingDone;
    if (TheApp()->GetEntryFields(index, description, user, password))
        result = TypeEntry(DesktopFor(shortcut), AsTypingWindow(target), user, password, plan,
                           keyDelayMs);
    SecureZero(password, sizeof password);
    SecureZero(user, sizeof user);
    SecureZero(description, sizeof description);
    Report(result);
}

bool IsShellSurface(HWND window) {
    char className[64];
    if (GetClassNameA(window, className, sizeof className) == 0) return false;
    for (const char* shell : ShellClasses)
        if (strcmp(className, shell) == 0) return true;
    return false;
}

// Windows 10 keeps windows of suspended apps "visible" but cloaked.
bool IsCloaked(HWND window) {
    DWORD cloaked = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
           cloaked != 0;
}

bool CanTakeKeys(HWND window) {
    if (!IsWindowVisible(window) || IsIconic(window) || !IsWindowEnabled(window)) return false;
    if (InOwnProcess(window)) return false;
    LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW)) return false;
    if (exStyle & WS_EX_NOACTIVATE) return false;
    RECT bounds;
    if (!GetWindowRect(window, &bounds) || bounds.right <= bounds.left ||
        bounds.bottom <= bounds.top)
        return false;
    return !IsShellSurface(window) && !IsCloaked(window);
}

// The window that was in front before the program's: the first below the
// main window, in the order the windows were last in front, that can take
// keys.
HWND WindowBehindProgram() {
    for (HWND window = GetWindow(TheApp()->mainWindow, GW_HWNDNEXT); window;
         window = GetWindow(window, GW_HWNDNEXT))
        if (CanTakeKeys(window)) return window;
    return nullptr;
}

void UpperCaseAnsi(char* text, uint32_t length) {
    CharUpperBuffA(text, length);
}

// The rows as shown: the entry index behind each readable one, and its entry.
uint32_t ShownEntries(HWND listView, uint32_t* indices, const char** entries, int rows) {
    uint32_t count = 0;
    for (int row = 0; row < rows; ++row) {
        LPARAM data;
        if (!RowItemData(listView, row, &data) || data < 0) continue;
        const char* entry = TheApp()->entries.GetAt((uint32_t)data);
        if (!entry) continue;
        indices[count] = (uint32_t)data;
        entries[count++] = entry;
    }
    return count;
}

// One entry named in the title is it; several are offered in the chooser;
// with none, every entry is, the title in the caption.
bool ChooseForTitle(const char* title, const uint32_t* indices, const char* const* entries,
                    uint32_t count, uint32_t* offered, uint32_t* chosen) {
    uint32_t named = EntriesNamedIn(title, entries, count, UpperCaseAnsi, offered);
    if (named == 1) {
        *chosen = indices[offered[0]];
        return true;
    }
    char caption[TitleCapacity + 32];
    if (named == 0 && title[0] == '\0')
        snprintf(caption, sizeof caption, "%s", NoneUntitledCaption);
    else
        snprintf(caption, sizeof caption, named ? SeveralCaption : NoneCaption, title);
    // From positions among the shown entries to entry indices.
    if (named == 0) {
        for (uint32_t i = 0; i < count; ++i) offered[i] = indices[i];
        named = count;
    } else {
        for (uint32_t i = 0; i < named; ++i) offered[i] = indices[offered[i]];
    }
    return ChooseEntry(TheApp()->mainWindow, caption, offered, named, chosen);
}

bool EntryForWindow(HWND target, uint32_t* chosen) {
    SafeApplication* app = TheApp();
    int rows = (int)SendMessageA(app->listView, LVM_GETITEMCOUNT, 0, 0);
    if (rows <= 0) {
        ShowError(MessageOwner(), NoEntriesText);
        return false;
    }
    uint32_t* indices = static_cast<uint32_t*>(calloc((size_t)rows, sizeof(uint32_t)));
    uint32_t* offered = static_cast<uint32_t*>(calloc((size_t)rows, sizeof(uint32_t)));
    const char** entries = static_cast<const char**>(calloc((size_t)rows, sizeof(const char*)));
    bool found = false;
    if (indices && offered && entries) {
        uint32_t count = ShownEntries(app->listView, indices, entries, rows);
        char title[TitleCapacity] = "";
        GetWindowTextA(target, title, sizeof title);
        found = count > 0 && ChooseForTitle(title, indices, entries, count, offered, chosen);
    }
    free(entries);
    free(offered);
    free(indices);
    return found;
}

void TypeByHotkey(HWND target, TypingPlan plan) {
    SafeApplication* app = TheApp();
    if (!TargetAccepted(target, &HotkeyShortcut)) return;
    // Logged out: the log-in first, and the typing goes on only into the
    // same window, if it is still there.
    if (!app->loggedIn && !OpenLoginDialog(app->mainWindow)) return;
    if (!app->loggedIn || !IsWindow(target)) return;
    uint32_t index;
    if (!EntryForWindow(target, &index)) return;
    // A dialog of the program may have been in front meanwhile.
    if (GetForegroundWindow() != target) SetForegroundWindow(target);
    TypeEntryInto(target, index, plan, &HotkeyShortcut);
}

// Presses of the keys while a typing was under way are not typed later.
void DropQueuedHotkeys() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
    }
}

bool TakeTypingKeys(HWND window) {
    if (!RegisterHotKey(window, TypeLoginHotkey, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT,
                        HotkeyLetter))
        return false;
    if (RegisterHotKey(window, TypePasswordHotkey, MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_NOREPEAT,
                       HotkeyLetter))
        return true;
    DWORD error = GetLastError();
    UnregisterHotKey(window, TypeLoginHotkey);
    SetLastError(error);
    return false;
}

void ReleaseTypingKeys(HWND window) {
    if (!hotkeyHeld) return;
    UnregisterHotKey(window, TypePasswordHotkey);
    UnregisterHotKey(window, TypeLoginHotkey);
    hotkeyHeld = false;
}

}  // namespace

void StartTypingHotkey() {
    SafeApplication* app = TheApp();
    ReadTestMilliseconds(KeyDelayVariable, &keyDelayMs);
    if (app->typingHotkey) hotkeyHeld = TakeTypingKeys(app->mainWindow);
    SetCommandChecked(CmdTypeHotkey, hotkeyHeld);
}

void StopTypingHotkey() {
    ReleaseTypingKeys(TheApp()->mainWindow);
}

void ToggleTypingHotkey() {
    SafeApplication* app = TheApp();
    if (hotkeyHeld) {
        ReleaseTypingKeys(app->mainWindow);
        app->typingHotkey = 0;
    } else {
        // The choice is kept even when the keys are taken: the next start
        // tries again.
        app->typingHotkey = 1;
        hotkeyHeld = TakeTypingKeys(app->mainWindow);
        if (!hotkeyHeld)
            ShowError(app->mainWindow, GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED
                                           ? HotkeyTakenText
                                           : HotkeyRefusedText);
    }
    SetCommandChecked(CmdTypeHotkey, hotkeyHeld);
}

void OnTypingHotkey(WPARAM id) {
    if (typing || (id != TypeLoginHotkey && id != TypePasswordHotkey)) return;
    typing = true;
    TypeByHotkey(GetForegroundWindow(),
                 id == TypePasswordHotkey ? TypePasswordOnly : TypeUserAndPassword);
    DropQueuedHotkeys();
    typing = false;
}

void TypeFromList(bool passwordOnly) {
    SafeApplication* app = TheApp();
    if (!app->loggedIn || typing) return;
    uint32_t index;
    if (!CurrentRowEntry(app->listView, &index)) return;
    HWND target = WindowBehindProgram();
    if (!TargetAccepted(target, &ListShortcut)) return;
    typing = true;
    // In front first, while the program still may put a window there; then
    // out of the way without taking the front back (a minimize with "Reside
    // on Taskbar" on hides the window).
    SetForegroundWindow(target);
    ShowWindow(app->mainWindow, SW_SHOWMINNOACTIVE);
    TypeEntryInto(target, index, passwordOnly ? TypePasswordOnly : TypeUserAndPassword,
                  &ListShortcut);
    DropQueuedHotkeys();
    typing = false;
}
