// The clipboard commands. The text goes as CF_UNICODETEXT (the system
// gives it to those who ask for CF_TEXT) with the registered
// formats that keep it out of clipboard history, cloud sync and clipboard
// monitors; the claim (desktop/clipboardrule.h) says whether it is still ours.
#include <windows.h>
#include <string.h>
#include <wchar.h>
#include "desktop/clipboard.h"
#include "desktop/clipboardrule.h"
#include "desktop/desktophost.h"
#include "desktop/testseam.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/utf16.h"

namespace {

// Test seam: the end-to-end tests shorten the delay through this variable
// rather than waiting 12 seconds. Nothing else sets it.
const char ClearDelayVariable[] = "HUSHCABINET_TEST_CLIPBOARD_MS";

const int UserField = 1;
const int PasswordField = 2;
const int OpenAttempts = 5;
const UINT RetryDelayMs = 250;
// How long the end of the program waits for a clipboard that another
// program holds open, and how often it tries meanwhile.
const DWORD EndClearMs = 2000;
const DWORD EndRetryPauseMs = 20;

// Set by the test seam alone; otherwise the "Clipboard_Seconds" setting
// counts, as it is at the copy.
UINT seamDelayMs = 0;
ClipboardClaim claim = {0, false};
// The memory our last copy went to the clipboard in. The system keeps it
// in this process and frees it unwiped once the clipboard is emptied.
HGLOBAL ownText = nullptr;

// Another program may hold the clipboard open for a moment.
bool OpenClipboardPatiently(HWND owner) {
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

HGLOBAL GlobalCopy(const void* data, SIZE_T size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory || size == 0) return memory;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    memcpy(target, data, size);
    GlobalUnlock(memory);
    return memory;
}

// The clipboard owns the memory once SetClipboardData accepts it.
bool PutFormat(UINT format, const void* data, SIZE_T size, HGLOBAL* placed = nullptr) {
    if (format == 0) return false;
    HGLOBAL memory = GlobalCopy(data, size);
    if (!memory) return false;
    if (SetClipboardData(format, memory)) {
        if (placed) *placed = memory;
        return true;
    }
    SecureZero(GlobalLock(memory), size);
    GlobalUnlock(memory);
    GlobalFree(memory);
    return false;
}

// The text and the three markers, or nothing: the text is only placed once
// the markers can be registered.
bool PutPrivateText(HWND owner, const wchar_t* text) {
    UINT excludeFromMonitors = RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing");
    UINT inHistory = RegisterClipboardFormatA("CanIncludeInClipboardHistory");
    UINT toCloud = RegisterClipboardFormatA("CanUploadToCloudClipboard");
    if (!excludeFromMonitors || !inHistory || !toCloud) return false;
    if (!OpenClipboardPatiently(owner)) return false;
    const DWORD no = 0;
    // Some systems refuse a block of no bytes; one zero byte marks as well.
    bool placed = EmptyClipboard() &&
                  (PutFormat(excludeFromMonitors, "", 0) || PutFormat(excludeFromMonitors, "", 1)) &&
                  PutFormat(inHistory, &no, sizeof no) && PutFormat(toCloud, &no, sizeof no) &&
                  PutFormat(CF_UNICODETEXT, text, (wcslen(text) + 1) * sizeof(wchar_t), &ownText);
    if (!placed) EmptyClipboard();
    CloseClipboard();
    return placed;
}

// The countdown in the status bar asks this each second.
bool OwnCopyOnClipboard() {
    return claim.held && ClipboardStillOurs(claim, GetClipboardSequenceNumber());
}

void CopyField(int field) {
    const DesktopHost& host = TheDesktopHost();
    if (!host.loggedIn()) return;
    uint32_t index;
    if (!host.currentRowEntry(&index)) return;
    // The field, UTF-8 in the entry, as UTF-16.
    char copied[FieldTextSize];
    wchar_t text[MaxFieldUnits + 1];
    const char* entry = host.entryAt(index);
    if (entry && CopyEntryField(entry, field, copied, sizeof copied) && copied[0] != '\0' &&
        WideFromUtf8(copied, text, MaxFieldUnits + 1) && PutPrivateText(host.mainWindow(), text)) {
        ClaimClipboard(&claim, GetClipboardSequenceNumber());
        UINT clearDelayMs =
            seamDelayMs ? seamDelayMs : (UINT)*host.options.clipboardSeconds * 1000;
        // Setting the same timer again restarts it.
        SetTimer(host.mainWindow(), ClipboardTimerId, clearDelayMs, nullptr);
        host.showClipboardCopied(field == PasswordField, clearDelayMs, OwnCopyOnClipboard);
    }
    SecureZero(copied, sizeof copied);
    SecureZero(text, sizeof text);
}

void WipeOwnText() {
    HGLOBAL memory = ownText;
    ownText = nullptr;
    if (!memory) return;
    SIZE_T size = GlobalSize(memory);
    void* text = size ? GlobalLock(memory) : nullptr;
    if (!text) return;
    SecureZero(text, size);
    GlobalUnlock(memory);
}

// False only while another program holds the clipboard open: our copy may
// still be there. True once it is gone, whoever replaced it.
bool TryClearOwnClipboard(HWND owner) {
    if (!claim.held) return true;
    if (!ClipboardStillOurs(claim, GetClipboardSequenceNumber())) {
        ReleaseClaim(&claim);
        TheDesktopHost().clearClipboardStatus();
        return true;
    }
    if (!OpenClipboardPatiently(owner)) return false;
    // Checked again while open: nobody can change it in between.
    bool ours = ClipboardStillOurs(claim, GetClipboardSequenceNumber());
    if (ours) {
        WipeOwnText();
        EmptyClipboard();
    }
    CloseClipboard();
    ReleaseClaim(&claim);
    if (ours)
        TheDesktopHost().showClipboardCleared();
    else
        TheDesktopHost().clearClipboardStatus();
    return true;
}

}  // namespace

void InitClipboard() {
    uint32_t delay;
    if (ReadTestMilliseconds(ClearDelayVariable, &delay)) seamDelayMs = (UINT)delay;
}

void CopyUserName() {
    CopyField(UserField);
}

void CopyPassword() {
    CopyField(PasswordField);
}

void ClearOwnClipboard() {
    HWND owner = TheDesktopHost().mainWindow();
    if (owner) KillTimer(owner, ClipboardTimerId);
    // Busy: the timer tries again until the copy is gone.
    if (!TryClearOwnClipboard(owner) && owner)
        SetTimer(owner, ClipboardTimerId, RetryDelayMs, nullptr);
}

void ClearOwnClipboardBeforeEnd() {
    HWND owner = TheDesktopHost().mainWindow();
    if (owner) KillTimer(owner, ClipboardTimerId);
    DWORD start = GetTickCount();
    while (!TryClearOwnClipboard(owner) && GetTickCount() - start < EndClearMs)
        Sleep(EndRetryPauseMs);
}

void OnClipboardTimer() {
    ClearOwnClipboard();
}

void OnClipboardEmptied() {
    WipeOwnText();
}
