// The Win32 side of typing an entry: the table of desktop operations the
// rules need (the window in front and its focus, the process rights from
// its token's integrity level, the shortcut's keys, SendInput with Unicode
// characters, a round trip to the window after each key), the window the
// user was in before the program, the title match, the global keys and the
// messages.
#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include "desktop/desktophost.h"
#include "desktop/idlelogout.h"
#include "desktop/typing.h"
#include "desktop/typingrule.h"
#include "res/resource.h"
#include "res/captions.h"
#include "safe/safefile.h"
#include "safe/entryfields.h"
#include "safe/securezero.h"
#include "safe/utf16.h"

namespace {

const int TypeLoginHotkey = 1;     // Ctrl+Alt+A
const int TypePasswordHotkey = 2;  // Ctrl+Alt+Shift+A
const UINT HotkeyLetter = 'A';
const int TitleCapacity = 256;
// Room for the longest note about the keys.
const int NoteCapacity = 128;
// How often the window in front is looked at while it is another
// program's; Wine tells nothing when the front changes.
const UINT ForegroundPollMs = 100;
// How many of those looks between two tries for a key another program holds.
const int KeyRetryPolls = 10;
// Round trips to the window after a key before the next: its sent
// messages are handled before the posted character, so one is not enough
// to know that the character itself was handled.
const int SettleRoundTrips = 3;
const UINT SettleTimeoutMs = 1000;
const DWORD IdleTimeoutMs = 250;
// A typing that waited longer than this for the log-in is not done: the
// user has moved on.
const DWORD WaitingTypingLimitMs = 60000;
// The least time between two keys: a 260-character password takes under
// 2.5 seconds (type_260_ms of the GUI benchmark).
const uint32_t KeyGapMs = 3;
// ToUnicodeEx leaves the keyboard state (a dead key under way) alone.
const UINT KeepKeyboardState = 4;

const char KeyTakenNote[] = "%s is used by another program";
const char KeysTakenNote[] = "Ctrl+Alt+A and Ctrl+Alt+Shift+A are used by another program";
const char KeyRefusedNote[] = "Windows did not give Hushcabinet %s";
const char LoginKeyName[] = "Ctrl+Alt+A";
const char PasswordKeyName[] = "Ctrl+Alt+Shift+A";
const char NothingTypedNote[] = "Nothing was typed";
const char NoEntriesText[] = "There are no entries to type.\r\nNothing was typed.";
const char HiddenText[] =
    "The window you were in before Hushcabinet is hidden or minimized.\r\nNothing was typed.";
const char DialogOpenText[] =
    "Finish with this window of Hushcabinet first.\r\nNothing was typed.";
const wchar_t SeveralCaption[] = L"Type Into \"%ls\"";
const wchar_t NoneCaption[] = L"No Entry Matches \"%ls\"";
const wchar_t NoneUntitledCaption[] = L"No Entry Matches This Window";
const char TypedIntoNote[] = "Typed into %s";
const wchar_t AskCaption[] = L"Type Into Another Window?";
const wchar_t AskText[] =
    L"The title of the window you were in does not name the entry \"%ls\":\r\n\r\n"
    L"\"%ls\"\r\n\r\nType the entry's user name and password into it all the same?";
const wchar_t AskPasswordText[] =
    L"The title of the window you were in does not name the entry \"%ls\":\r\n\r\n"
    L"\"%ls\"\r\n\r\nType the entry's password into it all the same?";

// The keys of the shortcuts, which must be let go before the first key.
const int ListKeys[] = {VK_CONTROL, VK_SHIFT, 'V'};
const int GlobalKeys[] = {VK_CONTROL, VK_MENU, VK_SHIFT, (int)HotkeyLetter};
struct Shortcut {
    const int* keys;
    int count;
};
const Shortcut ListShortcut = {ListKeys, sizeof ListKeys / sizeof ListKeys[0]};
const Shortcut HotkeyShortcut = {GlobalKeys, sizeof GlobalKeys / sizeof GlobalKeys[0]};

// Windows of the shell that the user passes through on the way to the
// program and that are no place to sign in: the taskbar and its overflow,
// the desktop, the Alt+Tab switcher, and the notification area a display
// without a taskbar shows as a window of its own.
const char* const PassedThroughClasses[] = {
    "Shell_TrayWnd",         "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow",
    "Progman",               "WorkerW",                "MultitaskingViewFrame",
    "TaskSwitcherWnd",       "ForegroundStaging",      "XamlExplorerHostIslandWindow",
    "__winex11_standalone_tray"};

// A window of another program with the control that had its focus (null
// when not known).
struct OutsideWindow {
    HWND window;
    HWND focus;
};

// The title of a window as it is, in UTF-16.
struct WindowTitle {
    wchar_t text[TitleCapacity];
    uint32_t length;
};

// A typing by the global key that waits for the log-in, since when.
struct WaitingTyping {
    bool waiting;
    OutsideWindow target;
    TypingPlan plan;
    DWORD since;
};

bool loginKeyHeld = false;
bool passwordKeyHeld = false;
// A typing, with its log-in or chooser, is under way; another waits not.
bool typing = false;
// The window in front last seen that was not the program's, and the focus
// seen in it on two looks in a row.
OutsideWindow lastOutside = {nullptr, nullptr};
HWND focusSeen = nullptr;
FrontWatch frontWatch = {};
UINT_PTR foregroundTimer = 0;
int pollsSinceKeyRetry = 0;
// What the status bar says about the keys; empty while it says nothing.
char keyNote[NoteCapacity] = "";
// Whether the window's process can be waited for until it is idle, during
// one typing.
bool idleUsable = true;
WaitingTyping waitingTyping = {false, {nullptr, nullptr}, TypeUserAndPassword, 0};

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

// The focus in window's thread while window is its active window.
HWND FocusIn(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!thread || !GetGUIThreadInfo(thread, &info) || info.hwndActive != window) return nullptr;
    return info.hwndFocus;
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
    if (text[0] == '\0' || !Utf16FromUtf8(text, out, capacity)) return 0;
    uint32_t units = 0;
    while (out[units] != 0) ++units;
    return units;  // without the terminator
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

TypingWindow FocusInWindow(void*, TypingWindow window) {
    return AsTypingWindow(FocusIn(AsWindow(window)));
}

// Until the window's process waits for input again with nothing left to
// handle, where the system can say so (Wine's idle event); a process that
// does not get there in time, its main thread busy elsewhere, is not asked
// again during this typing.
void WaitUntilIdle(HWND window) {
    if (!idleUsable) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)
                         : nullptr;
    if (!process) {
        idleUsable = false;
        return;
    }
    if (WaitForInputIdle(process, IdleTimeoutMs) != 0) idleUsable = false;
    CloseHandle(process);
}

bool RoundTrips(HWND window, int count) {
    for (int i = 0; i < count; ++i) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, SettleTimeoutMs,
                                 &ignored))
            return false;
    }
    return true;
}

// The round trips make the window's thread take up what was sent to it and
// the idle wait sees it through the character the key was turned into; but
// a window that opens another waits for the display on the way, which looks
// idle too, so it is given a moment more and asked once again.
bool Settle(void*, TypingWindow window) {
    HWND target = AsWindow(window);
    if (!RoundTrips(target, SettleRoundTrips)) return false;
    WaitUntilIdle(target);
    Pause(nullptr, KeyGapMs);
    return RoundTrips(target, 1);
}

uint32_t TitleOf(void*, TypingWindow window, uint16_t* out, uint32_t capacity) {
    int length = GetWindowTextW(AsWindow(window), reinterpret_cast<wchar_t*>(out), (int)capacity);
    if (length < 0) length = 0;
    out[length] = 0;
    return (uint32_t)length;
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
    desktop.focusIn = FocusInWindow;
    desktop.settle = Settle;
    desktop.title = TitleOf;
    return desktop;
}

void ShowError(HWND owner, const char* text) {
    MessageBoxA(owner, text, ErrorCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Messages stand over the main window where it can be seen; else on their
// own, since the program has stepped back.
HWND MessageOwner() {
    HWND main = TheDesktopHost().mainWindow();
    return IsWindowVisible(main) && !IsIconic(main) ? main : nullptr;
}

void Report(TypingResult result, const TypingProgress& progress) {
    if (result == TypingDone) return;
    char text[512];
    TypingReport(result, progress, text, sizeof text);
    ShowError(MessageOwner(), text);
}

void ReportRefusal(TypingResult result) {
    TypingProgress none = {};
    Report(result, none);
}

// The window in front, when it is another program's and not the shell's,
// as the one the user was in once it has been there for a moment of the
// user's own (NoteFrontWindow); the focus in it once two looks agree, so
// that a window that was just brought in front has given its focus back.
bool IsPassedThrough(HWND window) {
    char className[64];
    if (GetClassNameA(window, className, sizeof className) == 0) return false;
    for (const char* shell : PassedThroughClasses)
        if (strcmp(className, shell) == 0) return true;
    return false;
}

uint32_t LastInputTick() {
    LASTINPUTINFO info = {};
    info.cbSize = sizeof info;
    return GetLastInputInfo(&info) ? info.dwTime : 0;
}

void NoteForeground() {
    HWND front = GetForegroundWindow();
    bool outside = front && !InOwnProcess(front) && !IsPassedThrough(front);
    HWND candidate = AsWindow(frontWatch.candidate);
    if (NoteFrontWindow(&frontWatch, AsTypingWindow(outside ? front : nullptr), GetTickCount(),
                        LastInputTick()) &&
        !outside) {
        // It became the user's as it left: its focus as last seen there.
        lastOutside = {candidate, focusSeen};
        return;
    }
    if (!outside) return;
    HWND focus = FocusIn(front);
    if (AsWindow(frontWatch.worked) != front) {
        focusSeen = focus;
        return;
    }
    if (front != lastOutside.window) {
        lastOutside.window = front;
        lastOutside.focus = focus && focus == focusSeen ? focus : nullptr;
        focusSeen = focus;
        return;
    }
    if (focus && focus == focusSeen) lastOutside.focus = focus;
    focusSeen = focus;
}

void TakeTypingKeys(HWND window);
bool AnyKeyHeld();

// A key another program holds is asked for again now and then: once it is
// free the program has it, and the status bar says so no more.
void RetryTypingKeys() {
    const DesktopHost& host = TheDesktopHost();
    if (typing || !*host.options.typingHotkey || (loginKeyHeld && passwordKeyHeld)) return;
    HWND main = host.mainWindow();
    if (!main) return;
    TakeTypingKeys(main);
    host.setCommandChecked(CmdTypeHotkey, AnyKeyHeld());
}

void CALLBACK OnForegroundPoll(HWND, UINT, UINT_PTR, DWORD) {
    if (!typing) NoteForeground();
    if (++pollsSinceKeyRetry < KeyRetryPolls) return;
    pollsSinceKeyRetry = 0;
    RetryTypingKeys();
}

// The window to type into from the list, or why there is none.
TypingResult OutsideTarget(OutsideWindow* target, bool* hidden) {
    *hidden = false;
    *target = lastOutside;
    if (!target->window) return TypingNoWindow;
    if (!IsWindow(target->window)) return TypingTargetGone;
    if (InOwnProcess(target->window)) return TypingOwnWindow;
    if (!IsWindowVisible(target->window) || IsIconic(target->window)) *hidden = true;
    return TypingDone;
}

// Whether target may be typed into; the user is told why not.
bool TargetAccepted(HWND target, const Shortcut* shortcut) {
    TypingResult check = CheckTypingTarget(DesktopFor(shortcut), AsTypingWindow(target));
    ReportRefusal(check);
    return check == TypingDone;
}

void UpperCaseWide(void*, uint16_t* text, uint32_t length) {
    CharUpperBuffW(reinterpret_cast<wchar_t*>(text), length);
}

bool IsLetterOrDigit(void*, uint16_t unit) {
    return IsCharAlphaNumericW((wchar_t)unit) != FALSE;
}

const TitleRules SystemTitleRules = {nullptr, UpperCaseWide, IsLetterOrDigit};

// The title as the window has it, in UTF-16; its length.
uint32_t WideTitle(HWND window, wchar_t* title, int capacity) {
    int length = GetWindowTextW(window, title, capacity);
    if (length < 0) length = 0;
    title[length] = L'\0';
    return (uint32_t)length;
}

// The description of entry (UTF-8 fields joined by tabs) in UTF-16 into
// out (FieldBufferSize units); empty when it is no UTF-8 or too long.
uint32_t WideDescription(const char* entry, wchar_t* out) {
    char description[FieldTextSize];
    out[0] = L'\0';
    uint32_t units = 0;
    if (CopyEntryField(entry, FieldDescription, description, sizeof description) &&
        WideFromUtf8(description, out, FieldBufferSize))
        while (out[units] != L'\0') ++units;
    SecureZero(description, sizeof description);
    return units;
}

bool TitleNamesEntry(HWND window, const char* entry) {
    wchar_t title[TitleCapacity];
    wchar_t description[FieldBufferSize];
    uint32_t titleLength = WideTitle(window, title, TitleCapacity);
    uint32_t length = WideDescription(entry, description);
    return TitleNamesDescription(SystemTitleRules, reinterpret_cast<uint16_t*>(title), titleLength,
                                 reinterpret_cast<uint16_t*>(description), length);
}

// The rows as shown: the entry index behind each readable one, and its entry.
uint32_t ShownEntries(uint32_t* indices, const char** entries, int rows) {
    const DesktopHost& host = TheDesktopHost();
    uint32_t count = 0;
    for (int row = 0; row < rows; ++row) {
        uint32_t index;
        if (!host.rowEntryIndex(row, &index)) continue;
        const char* entry = host.entryAt(index);
        if (!entry) continue;
        indices[count] = index;
        entries[count++] = entry;
    }
    return count;
}

// The positions among entries[0, count) of those the window's title names,
// into offered; their number, the longest one's place in *closest.
uint32_t EntriesNamedBy(HWND window, const char* const* entries, uint32_t count,
                        uint32_t* offered, uint32_t* closest) {
    wchar_t title[TitleCapacity];
    uint32_t titleLength = WideTitle(window, title, TitleCapacity);
    uint16_t** descriptions = static_cast<uint16_t**>(calloc(count, sizeof(uint16_t*)));
    uint32_t* lengths = static_cast<uint32_t*>(calloc(count, sizeof(uint32_t)));
    uint32_t named = 0;
    *closest = 0;
    if (descriptions && lengths) {
        for (uint32_t i = 0; i < count; ++i) {
            descriptions[i] = static_cast<uint16_t*>(malloc(FieldBufferSize * sizeof(uint16_t)));
            if (descriptions[i])
                lengths[i] = WideDescription(entries[i], reinterpret_cast<wchar_t*>(descriptions[i]));
        }
        named = DescriptionsNamedIn(SystemTitleRules, reinterpret_cast<uint16_t*>(title),
                                    titleLength, descriptions, lengths, count, offered, closest);
        for (uint32_t i = 0; i < count; ++i) free(descriptions[i]);
    }
    free(lengths);
    free(descriptions);
    return named;
}

// One entry named in the title is it; several are offered in the chooser
// with the closest selected; with none, every entry is, none selected, the
// title in the caption as the window has it.
bool ChooseForTitle(HWND target, const uint32_t* indices, const char* const* entries,
                    uint32_t count, uint32_t* offered, uint32_t* chosen) {
    uint32_t closest = 0;
    uint32_t named = EntriesNamedBy(target, entries, count, offered, &closest);
    if (named == 1) {
        *chosen = indices[offered[0]];
        return true;
    }
    wchar_t title[TitleCapacity];
    WideTitle(target, title, TitleCapacity);
    wchar_t caption[TitleCapacity + 32];
    if (named == 0 && title[0] == L'\0')
        _snwprintf(caption, sizeof caption / sizeof caption[0], L"%ls", NoneUntitledCaption);
    else
        _snwprintf(caption, sizeof caption / sizeof caption[0], named ? SeveralCaption : NoneCaption,
                   title);
    caption[sizeof caption / sizeof caption[0] - 1] = L'\0';
    // From positions among the shown entries to entry indices.
    if (named == 0) {
        for (uint32_t i = 0; i < count; ++i) offered[i] = indices[i];
        named = count;
        closest = count;  // no row selected: the user picks one
    } else {
        for (uint32_t i = 0; i < named; ++i) offered[i] = indices[offered[i]];
    }
    const DesktopHost& host = TheDesktopHost();
    return host.chooseEntry(host.mainWindow(), caption, offered, named, closest, chosen);
}

bool EntryForWindow(HWND target, uint32_t* chosen) {
    int rows = TheDesktopHost().rowCount();
    if (rows <= 0) {
        ShowError(MessageOwner(), NoEntriesText);
        return false;
    }
    uint32_t* indices = static_cast<uint32_t*>(calloc((size_t)rows, sizeof(uint32_t)));
    uint32_t* offered = static_cast<uint32_t*>(calloc((size_t)rows, sizeof(uint32_t)));
    const char** entries = static_cast<const char**>(calloc((size_t)rows, sizeof(const char*)));
    bool found = false;
    if (indices && offered && entries) {
        uint32_t count = ShownEntries(indices, entries, rows);
        found = count > 0 && ChooseForTitle(target, indices, entries, count, offered, chosen);
    }
    free(entries);
    free(offered);
    free(indices);
    return found;
}

// Types the entry at index into target; the status bar names the window
// after a success, and the user is told of anything else.
void TypeEntryInto(HWND target, HWND focus, uint32_t index, TypingPlan plan,
                   const Shortcut* shortcut) {
    char title[TitleCapacity] = "";
    GetWindowTextA(target, title, sizeof title);
    char user[FieldTextSize], password[FieldTextSize];
    TypingResult result = TypingNoEntry;
    TypingProgress progress = {};
    idleUsable = true;
    // The gap between keys is a few milliseconds, finer than the default
    // clock of Windows.
    timeBeginPeriod(1);
    const char* entry = TheDesktopHost().entryAt(index);
    if (entry && CopyEntryField(entry, FieldUserName, user, sizeof user) &&
        CopyEntryField(entry, FieldPassword, password, sizeof password))
        result = TypeEntry(DesktopFor(shortcut), AsTypingWindow(target), AsTypingWindow(focus),
                           user, password, plan, &progress);
    timeEndPeriod(1);
    SecureZero(password, sizeof password);
    SecureZero(user, sizeof user);
    if (result == TypingDone) {
        char note[TitleCapacity + 32];
        snprintf(note, sizeof note, TypedIntoNote, title);
        TheDesktopHost().showNote(note);
    }
    Report(result, progress);
}

void TypeByHotkey(OutsideWindow target, TypingPlan plan) {
    const DesktopHost& host = TheDesktopHost();
    if (!TargetAccepted(target.window, &HotkeyShortcut)) return;
    // Logged out: the log-in first, and the typing goes on only into the
    // same window, if it is still there.
    if (!host.loggedIn() && !host.openLogInDialog(host.mainWindow())) {
        host.showNote(NothingTypedNote);
        return;
    }
    if (!host.loggedIn()) return;
    if (!IsWindow(target.window)) {
        ReportRefusal(TypingTargetGone);
        return;
    }
    WindowTitle before;
    before.length = WideTitle(target.window, before.text, TitleCapacity);
    uint32_t index;
    if (!EntryForWindow(target.window, &index)) {
        host.showNote(NothingTypedNote);
        return;
    }
    // The window moved on to another page while the entry was chosen.
    WindowTitle after;
    after.length = WideTitle(target.window, after.text, TitleCapacity);
    if (!IsWindow(target.window)) {
        ReportRefusal(TypingTargetGone);
        return;
    }
    if (after.length != before.length ||
        wmemcmp(after.text, before.text, before.length) != 0) {
        ReportRefusal(TypingTitleChanged);
        return;
    }
    // A dialog of the program may have been in front meanwhile.
    if (GetForegroundWindow() != target.window) SetForegroundWindow(target.window);
    TypeEntryInto(target.window, target.focus, index, plan, &HotkeyShortcut);
}

// Presses of the keys while a typing was under way are not typed later.
void DropQueuedHotkeys() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
    }
}

void RunHotkeyTyping(OutsideWindow target, TypingPlan plan) {
    typing = true;
    TypeByHotkey(target, plan);
    DropQueuedHotkeys();
    typing = false;
}

// The characters the layout of the window in front makes of the key with
// the global key's modifiers held, as ToUnicodeEx gives them.
HotkeyKeys KeysOfHotkey(HWND front, bool withShift) {
    HotkeyKeys keys = {};
    keys.rightAltDown = (GetAsyncKeyState(VK_RMENU) & 0x8000) != 0;
    BYTE state[256] = {};
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    state[VK_MENU] = state[VK_LMENU] = 0x80;
    if (withShift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    HKL layout = GetKeyboardLayout(front ? GetWindowThreadProcessId(front, nullptr) : 0);
    UINT scan = MapVirtualKeyExA(HotkeyLetter, MAPVK_VK_TO_VSC, layout);
    wchar_t chars[8] = {};
    int count = ToUnicodeEx(HotkeyLetter, scan, state, chars, 8, KeepKeyboardState, layout);
    if (count > 4) count = 4;
    keys.layoutCount = count;
    for (int i = 0; i < count && i < 4; ++i) keys.layoutChars[i] = (uint16_t)chars[i];
    return keys;
}

// AltGr with the letter, on a layout that makes a character of it: that
// character goes to the window in front, and nothing of the safe.
bool HotkeyIsCharacter(HWND front, bool withShift) {
    uint16_t passOn[4];
    uint32_t count = 0;
    if (HotkeyMayType(KeysOfHotkey(front, withShift), passOn, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) SendCharacter(nullptr, passOn[i]);
    return true;
}

// Takes each key that is not held yet; the ones another program holds,
// or that Windows refused, are named in the status bar until they are free.
void TakeTypingKeys(HWND window) {
    DWORD loginError = 0, passwordError = 0;
    if (!loginKeyHeld) {
        loginKeyHeld = RegisterHotKey(window, TypeLoginHotkey, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT,
                                      HotkeyLetter) != FALSE;
        if (!loginKeyHeld) loginError = GetLastError();
    }
    if (!passwordKeyHeld) {
        passwordKeyHeld = RegisterHotKey(window, TypePasswordHotkey,
                                         MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_NOREPEAT,
                                         HotkeyLetter) != FALSE;
        if (!passwordKeyHeld) passwordError = GetLastError();
    }
    char note[NoteCapacity] = "";
    bool loginTaken = !loginKeyHeld && loginError == ERROR_HOTKEY_ALREADY_REGISTERED;
    bool passwordTaken = !passwordKeyHeld && passwordError == ERROR_HOTKEY_ALREADY_REGISTERED;
    if (loginTaken && passwordTaken)
        snprintf(note, sizeof note, "%s", KeysTakenNote);
    else if (loginTaken || passwordTaken)
        snprintf(note, sizeof note, KeyTakenNote, loginTaken ? LoginKeyName : PasswordKeyName);
    else if (!loginKeyHeld || !passwordKeyHeld)
        snprintf(note, sizeof note, KeyRefusedNote, !loginKeyHeld ? LoginKeyName : PasswordKeyName);
    // Said again only when it changes: the tries now and then say nothing new.
    if (strcmp(note, keyNote) == 0) return;
    snprintf(keyNote, sizeof keyNote, "%s", note);
    TheDesktopHost().showStandingNote(note);
}

void ReleaseTypingKeys(HWND window) {
    if (passwordKeyHeld) UnregisterHotKey(window, TypePasswordHotkey);
    if (loginKeyHeld) UnregisterHotKey(window, TypeLoginHotkey);
    loginKeyHeld = passwordKeyHeld = false;
}

bool AnyKeyHeld() {
    return loginKeyHeld || passwordKeyHeld;
}

// The question of a typing from the list into a window whose title does
// not name the entry; its default button types nothing.
bool AskToTypeInto(HWND target, uint32_t index, bool passwordOnly) {
    const char* entry = TheDesktopHost().entryAt(index);
    if (!entry) return false;
    if (TitleNamesEntry(target, entry)) return true;
    wchar_t title[TitleCapacity];
    wchar_t description[FieldBufferSize];
    WideTitle(target, title, TitleCapacity);
    WideDescription(entry, description);
    wchar_t text[TitleCapacity + FieldBufferSize + 256];
    _snwprintf(text, sizeof text / sizeof text[0], passwordOnly ? AskPasswordText : AskText,
               description, title);
    text[sizeof text / sizeof text[0] - 1] = L'\0';
    return MessageBoxW(TheDesktopHost().mainWindow(), text, AskCaption,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void WaitForLogIn(OutsideWindow target, TypingPlan plan) {
    waitingTyping = {true, target, plan, GetTickCount()};
}

}  // namespace

void StartTypingHotkey() {
    const DesktopHost& host = TheDesktopHost();
    NoteForeground();
    foregroundTimer = SetTimer(nullptr, 0, ForegroundPollMs, OnForegroundPoll);
    if (*host.options.typingHotkey) TakeTypingKeys(host.mainWindow());
    host.setCommandChecked(CmdTypeHotkey, AnyKeyHeld());
}

void StopTypingHotkey() {
    if (foregroundTimer) KillTimer(nullptr, foregroundTimer);
    foregroundTimer = 0;
    ReleaseTypingKeys(TheDesktopHost().mainWindow());
}

void ToggleTypingHotkey() {
    const DesktopHost& host = TheDesktopHost();
    if (AnyKeyHeld()) {
        ReleaseTypingKeys(host.mainWindow());
        *host.options.typingHotkey = 0;
        keyNote[0] = '\0';
        host.showStandingNote("");
    } else {
        // The choice is kept even when the keys are taken: the next start
        // tries again. A key still taken is named again.
        *host.options.typingHotkey = 1;
        keyNote[0] = '\0';
        TakeTypingKeys(host.mainWindow());
    }
    host.setCommandChecked(CmdTypeHotkey, AnyKeyHeld());
}

void OnProgramActivation(bool) {
    // Deactivated: the window that takes the front may be the one the user
    // goes to. Activated: the window that was in front is the user's if
    // their input went to it; what was seen last stays the window the user
    // was in until the program is left again.
    if (!typing) NoteForeground();
}

void OnTypingHotkey(WPARAM id) {
    if (id != TypeLoginHotkey && id != TypePasswordHotkey) return;
    HWND front = GetForegroundWindow();
    TypingPlan plan = id == TypePasswordHotkey ? TypePasswordOnly : TypeUserAndPassword;
    if (HotkeyIsCharacter(front, plan == TypePasswordOnly)) return;
    OutsideWindow target = {front, front ? FocusIn(front) : nullptr};
    const DesktopHost& host = TheDesktopHost();
    // One log-in dialog: the typing waits for it and goes on after it.
    if (host.logInDialogOpen()) {
        host.bringModalWindowToFront();
        if (!typing && !waitingTyping.waiting) WaitForLogIn(target, plan);
        return;
    }
    if (typing) {
        host.bringModalWindowToFront();
        return;
    }
    // Nothing of the safe shows over a dialog of the program. A log-out
    // that waits for the dialog comes first, with the log-in after it.
    if (host.modalWindowOpen()) {
        host.bringModalWindowToFront();
        if (LogOutWaiting() && !waitingTyping.waiting)
            WaitForLogIn(target, plan);
        else
            ShowError(host.frontModalWindow(), DialogOpenText);
        return;
    }
    if (LogOutWaiting() && host.loggedIn()) {
        WaitForLogIn(target, plan);
        return;
    }
    RunHotkeyTyping(target, plan);
}

void ResumeTypingAfterLogIn() {
    const DesktopHost& host = TheDesktopHost();
    if (!waitingTyping.waiting || typing || host.logInDialogOpen()) return;
    WaitingTyping waited = waitingTyping;
    waitingTyping.waiting = false;
    if (!host.loggedIn() || GetTickCount() - waited.since > WaitingTypingLimitMs) {
        host.showNote(NothingTypedNote);
        return;
    }
    RunHotkeyTyping(waited.target, waited.plan);
}

void TypeFromList(bool passwordOnly) {
    const DesktopHost& host = TheDesktopHost();
    if (!host.loggedIn() || typing) return;
    uint32_t index;
    if (!host.currentRowEntry(&index)) return;
    OutsideWindow target;
    bool hidden = false;
    TypingResult found = OutsideTarget(&target, &hidden);
    if (found != TypingDone) {
        ReportRefusal(found);
        return;
    }
    if (hidden) {
        ShowError(MessageOwner(), HiddenText);
        return;
    }
    if (!TargetAccepted(target.window, &ListShortcut)) return;
    typing = true;
    if (!AskToTypeInto(target.window, index, passwordOnly)) {
        typing = false;
        host.showNote(NothingTypedNote);
        return;
    }
    // The program's own step back is no hiding for "Log Out When Hidden":
    // the typing comes first, the log-out after it.
    int32_t logOutWhenHidden = *host.options.logOutWhenHidden;
    *host.options.logOutWhenHidden = 0;
    // In front first, while the program still may put a window there; then
    // out of the way without taking the front back (a minimize with "Reside
    // on Taskbar" on hides the window).
    SetForegroundWindow(target.window);
    ShowWindow(host.mainWindow(), SW_SHOWMINNOACTIVE);
    TypeEntryInto(target.window, target.focus, index,
                  passwordOnly ? TypePasswordOnly : TypeUserAndPassword, &ListShortcut);
    DropQueuedHotkeys();
    typing = false;
    *host.options.logOutWhenHidden = logOutWhenHidden;
    HWND main = host.mainWindow();
    if (!IsWindowVisible(main) || IsIconic(main)) OnMainWindowHidden();
}
