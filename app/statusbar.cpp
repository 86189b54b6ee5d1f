// The main window's status bar. Its five parts, left to right: who is
// logged in, the number of entries, the key of the safe, the clipboard, and
// the note of an update from elsewhere. The parts are as wide as their longest usual text in the
// bar's own font, so they grow with the system DPI as the font does.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/statusbar.h"
#include "res/resource.h"
#include "safe/sharedsafe.h"
#include "ui/pathshown.h"

namespace {

enum StatusPart { UserPart, CountPart, KeyPart, ClipboardPart, UpdatePart, PartCount };

// Texts the parts are never narrower than, so that they do not jump about
// while the program is used.
const char WidestUserText[] = "Nobody is logged in";
const char WidestCountText[] = "8888 entries";
const char WidestKeyText[] = "Strong key";
const char WidestClipboardText[] = "User name copied, cleared in 88 s";
// Space around a part's text, as text: it scales with the font.
const char PartPadding[] = "MM";
// How often a countdown that has run out asks again until the clear comes.
const UINT LateClearPollMs = 250;

struct Countdown {
    bool running;
    CopiedField field;
    DWORD deadline;  // GetTickCount when the clipboard is to be emptied
    bool (*stillOnClipboard)();
};

HWND bar = nullptr;
char texts[PartCount][StatusTextCapacity];
bool updatePosted = false;
// StatusSessionChanged calls so far, and their number when the note of an
// update from elsewhere was shown: a later one is the next change.
uint32_t changes = 0;
uint32_t changesAtNote = 0;
bool noteShown = false;
Countdown countdown = {false, CopiedUserName, 0, nullptr};
// The last part: what it says about the safe goes before the note.
// The last part's notes name files, so it holds more than the others.
const size_t NoteTextCapacity = 1024;
char note[NoteTextCapacity];
// Shown in the note's place while there is no note, until replaced.
char standingNote[StatusTextCapacity];
char lastPart[NoteTextCapacity];
bool safeWaiting = false;
bool safeOpening = false;
uint32_t unsavedCount = 0;
bool lockNoteGiven = false;

// The bar, once it exists and as long as it does.
HWND Bar() {
    if (bar && !IsWindow(bar)) bar = nullptr;
    return bar;
}

int TextWidth(HDC dc, const char* text) {
    SIZE size = {0, 0};
    if (!GetTextExtentPoint32A(dc, text, (int)strlen(text), &size)) return 0;
    return size.cx;
}

int WiderOf(HDC dc, const char* text, const char* widest) {
    int a = TextWidth(dc, text), b = TextWidth(dc, widest);
    return a > b ? a : b;
}

void FitParts() {
    HWND window = Bar();
    if (!window) return;
    HDC dc = GetDC(window);
    if (!dc) return;
    HFONT font = (HFONT)SendMessageA(window, WM_GETFONT, 0, 0);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    int padding = TextWidth(dc, PartPadding);
    int edges[PartCount];
    edges[UserPart] = WiderOf(dc, texts[UserPart], WidestUserText) + padding;
    edges[CountPart] = edges[UserPart] + WiderOf(dc, texts[CountPart], WidestCountText) + padding;
    // The key's short text needs less room around it, which leaves the note
    // of an update its width.
    edges[KeyPart] = edges[CountPart] + WiderOf(dc, texts[KeyPart], WidestKeyText) + padding / 2;
    edges[ClipboardPart] =
        edges[KeyPart] + WiderOf(dc, texts[ClipboardPart], WidestClipboardText) + padding;
    edges[UpdatePart] = -1;  // the rest of the bar
    if (previous) SelectObject(dc, previous);
    ReleaseDC(window, dc);
    SendMessageA(window, SB_SETPARTS, PartCount, (LPARAM)edges);
}

void SetPartText(StatusPart part, const char* text);

void ShowLastPart() {
    if (safeOpening)
        strcpy(lastPart, OpeningSafeText);
    else if (safeWaiting)
        strcpy(lastPart, WaitingForSafeText);
    else if (unsavedCount > 0)
        UnsavedChangesText(unsavedCount, lastPart, sizeof lastPart);
    else
        strcpy(lastPart, note[0] ? note : standingNote);
    HWND window = Bar();
    // A note may name a file beside the safe.
    if (window) SetStatusTextNamingPath(window, UpdatePart, lastPart);
}

void SetNote(const char* text) {
    size_t length = strlen(text);
    if (length > NoteTextCapacity - 1) length = NoteTextCapacity - 1;
    memcpy(note, text, length);
    note[length] = '\0';
    ShowLastPart();
}

void SetPartText(StatusPart part, const char* text) {
    HWND window = Bar();
    if (!window) return;
    size_t length = strlen(text);
    if (length > StatusTextCapacity - 1) length = StatusTextCapacity - 1;
    memcpy(texts[part], text, length);
    texts[part][length] = '\0';
    SendMessageA(window, SB_SETTEXTA, (WPARAM)part, (LPARAM)texts[part]);
}

void StopCountdown() {
    countdown.running = false;
    HWND window = Bar();
    if (window) KillTimer(GetParent(window), StatusTimerId);
}

uint32_t CountdownMsLeft() {
    int32_t left = (int32_t)(countdown.deadline - GetTickCount());
    return left > 0 ? (uint32_t)left : 0;
}

// The seconds left now, and the timer set for the moment they change.
void ShowCountdown() {
    uint32_t left = CountdownMsLeft();
    char text[StatusTextCapacity];
    CopiedText(countdown.field, CountdownSeconds(left), text, sizeof text);
    SetPartText(ClipboardPart, text);
    uint32_t wait = MsUntilCountdownChanges(left);
    SetTimer(GetParent(Bar()), StatusTimerId, wait ? (UINT)wait : LateClearPollMs, nullptr);
}

void ShowSession() {
    SafeApplication* app = TheApp();
    bool loggedIn = app->LoggedIn();
    char text[StatusTextCapacity];
    LogInStatusText(loggedIn, app->userName, text, sizeof text);
    SetPartText(UserPart, text);
    EntryCountText(loggedIn, app->entries.count, text, sizeof text);
    SetPartText(CountPart, text);
    SetPartText(KeyPart, KeyFormatText(loggedIn, app->shared.format.strong));
    if (!loggedIn) ClearClipboardStatus();
    if (noteShown && (!loggedIn || changes != changesAtNote)) {
        noteShown = false;
        SetNote("");
    }
    // Told once: a save or a log-in went on without the lock.
    if (app->wentWithoutLock && !lockNoteGiven) {
        lockNoteGiven = true;
        noteShown = true;
        changesAtNote = changes;
        SetNote(LockUnwritableText);
    }
    FitParts();
}

}  // namespace

HWND CreateStatusBar(HWND mainWindow) {
    bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0,
                          0, mainWindow, (HMENU)(INT_PTR)IDC_STATUSBAR,
                          (HINSTANCE)GetWindowLongPtrA(mainWindow, GWLP_HINSTANCE), nullptr);
    memset(texts, 0, sizeof texts);
    memset(note, 0, sizeof note);
    updatePosted = false;
    noteShown = false;
    countdown.running = false;
    ShowSession();
    return bar;
}

int LayoutStatusBar() {
    HWND window = Bar();
    if (!window) return 0;
    // A status bar places itself along its parent's bottom edge on WM_SIZE.
    SendMessageA(window, WM_SIZE, 0, 0);
    // Its own style, not IsWindowVisible: a hidden main window keeps its
    // bar, and the pane leaves room for it.
    RECT bounds;
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) || !GetWindowRect(window, &bounds))
        return 0;
    return bounds.bottom - bounds.top;
}

UINT StatusUpdateMessage() {
    static UINT message = RegisterWindowMessageA("Nimbrook Hushcabinet status update");
    return message;
}

void StatusSessionChanged() {
    HWND window = Bar();
    if (!window) return;
    ++changes;
    if (updatePosted) return;
    updatePosted = PostMessageA(GetParent(window), StatusUpdateMessage(), 0, 0) != 0;
}

void OnStatusUpdate() {
    updatePosted = false;
    ShowSession();
}

void ShowClipboardCopied(CopiedField field, uint32_t delayMs, bool (*stillOnClipboard)()) {
    if (!Bar()) return;
    countdown.running = true;
    countdown.field = field;
    countdown.deadline = GetTickCount() + delayMs;
    countdown.stillOnClipboard = stillOnClipboard;
    ShowCountdown();
}

void ShowClipboardCleared() {
    StopCountdown();
    // A clear at log-out leaves nothing to say about the clipboard.
    SetPartText(ClipboardPart, TheApp()->LoggedIn() ? ClipboardClearedText : "");
}

void ClearClipboardStatus() {
    StopCountdown();
    SetPartText(ClipboardPart, "");
}

void OnStatusTimer() {
    if (!countdown.running || !Bar()) {
        StopCountdown();
        return;
    }
    if (countdown.stillOnClipboard && !countdown.stillOnClipboard()) {
        ClearClipboardStatus();
        return;
    }
    ShowCountdown();
}

void ShowStatusNote(const char* text) {
    if (!Bar()) return;
    noteShown = true;
    changesAtNote = changes;
    SetNote(text);
}

void ShowStandingNote(const char* text) {
    snprintf(standingNote, sizeof standingNote, "%s", text);
    // A new one is news: it takes the place of the note before it.
    if (text[0]) {
        noteShown = false;
        note[0] = '\0';
    }
    if (Bar()) ShowLastPart();
}

void ShowUpdatedElsewhere() {
    if (!Bar()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[StatusTextCapacity];
    UpdatedElsewhereText(now.wHour, now.wMinute, text, sizeof text);
    noteShown = true;
    changesAtNote = changes;
    SetNote(text);
}

void ShowSafeWaiting(bool waiting) {
    if (safeWaiting == waiting) return;
    safeWaiting = waiting;
    ShowLastPart();
}

void ShowSafeOpening(bool opening) {
    if (safeOpening == opening) return;
    safeOpening = opening;
    ShowLastPart();
    HWND window = Bar();
    // Painted now: the thread that shows it goes on to wait.
    if (window) UpdateWindow(window);
}

void ShowUnsavedChanges(uint32_t count) {
    if (unsavedCount == count) return;
    unsavedCount = count;
    ShowLastPart();
}

void ShowSafeNote(const char* text) {
    if (!Bar()) return;
    // After the notes already shown for the same change.
    bool after = noteShown && changes == changesAtNote && note[0] != '\0';
    char joined[NoteTextCapacity];
    snprintf(joined, sizeof joined, "%s%s%s", after ? note : "", after ? ". " : "", text);
    noteShown = true;
    changesAtNote = changes;
    SetNote(joined);
}
