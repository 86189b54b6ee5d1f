// The idle, lock, sleep and hide log-outs. Input is noticed by a message
// hook on the program's thread, so that typing into a modal dialog, whose
// message loop is not the main one, counts as well. A clock tick checks the
// time and carries out a log-out that had to wait for a dialog.
#include <windows.h>
#include <wtsapi32.h>
#include "app/application.h"
#include "desktop/clipboard.h"
#include "desktop/idlelogout.h"
#include "desktop/idlerule.h"
#include "app/mainwindow.h"
#include "app/safewait.h"
#include "desktop/testseam.h"
#include "res/resource.h"
#include "ui/modalwindows.h"
#include "ui/ui.h"

namespace {

// Test seam: the end-to-end tests make a minute this many milliseconds long
// so that "Idle_Minutes" 1 runs out quickly. Nothing else sets it.
const char MinuteVariable[] = "HUSHCABINET_TEST_MINUTE_MS";
const UINT LongestTickMs = 1000;
const UINT ShortestTickMs = 20;
// How often the save a lock waits for is tried again.
const DWORD LockedSaveRetryMs = 3000;

uint32_t minuteMs = MillisecondsPerMinute;
HHOOK inputHook = nullptr;
bool sessionNotifications = false;
DWORD lastInput = 0;
POINT lastCursor = {0, 0};
bool wasLoggedIn = false;
// A log-out is due and waits for the modal windows that hold typed text to
// close. One the user asked for (a command, hiding the window) asks before
// losing changes that cannot be saved; an unattended one asks nothing. A
// command greets no one afterwards.
bool logOutPending = false;
bool pendingAsks = false;
bool pendingGreets = false;
// After an unattended log-out, until the log-in dialog has been opened.
bool logInWanted = false;
bool loggingOut = false;
DWORD lastLockedSave = 0;

void ReadMinuteSeam() {
    ReadTestMilliseconds(MinuteVariable, &minuteMs);
}

UINT TickMs() {
    UINT tick = minuteMs / 4;
    if (tick > LongestTickMs) tick = LongestTickMs;
    if (tick < ShortestTickMs) tick = ShortestTickMs;
    return tick;
}

bool IsMouseButtonMessage(UINT message) {
    return (message > WM_MOUSEMOVE && message <= WM_MOUSELAST) ||
           (message > WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// A mouse move counts only when the cursor really moved: windows appearing
// under a still cursor produce moves of their own.
bool IsInput(const MSG* message) {
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST) return true;
    if (IsMouseButtonMessage(message->message)) return true;
    if (message->message != WM_MOUSEMOVE && message->message != WM_NCMOUSEMOVE) return false;
    bool moved = message->pt.x != lastCursor.x || message->pt.y != lastCursor.y;
    lastCursor = message->pt;
    return moved;
}

LRESULT CALLBACK InputHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && IsInput(reinterpret_cast<const MSG*>(lParam)))
        lastInput = GetTickCount();
    return CallNextHookEx(inputHook, code, wParam, lParam);
}

// The log-out that is due. Modal windows that hold nothing typed are closed
// (a question as No) and the log-out follows once they are gone; one that
// holds typed text makes it wait, with every password in the list masked
// meanwhile. An unattended log-out asks nothing: changes a failed save
// could not write are locked away with the list off the screen, and the
// failure is told once, after the clipboard has been emptied.
void CarryOutPendingLogOut() {
    SafeApplication* app = TheApp();
    if (!app->LoggedIn()) {
        // Logged out some other way meanwhile.
        logOutPending = false;
        MaskEveryPassword(false);
        return;
    }
    if (loggingOut) return;
    // A save that waits for the safe ends first; the next tick carries on.
    if (SafeWaitUnderWay()) return;
    if (ModalWindowOpen()) {
        if (CloseModalWindowsHoldingNothingTyped()) MaskEveryPassword(true);
        return;
    }
    bool asks = pendingAsks;
    bool greet = pendingGreets;
    logOutPending = false;
    loggingOut = true;
    bool loggedOut = asks ? app->LogOut() : app->LogOutUnattended();
    loggingOut = false;
    MaskEveryPassword(false);
    lastInput = GetTickCount();
    lastLockedSave = lastInput;
    if (!loggedOut) return;
    ClearOwnClipboard();
    if (app->Locked()) app->ReportLocked(app->mainWindow);
    if (!greet) return;
    logInWanted = true;
    OnMainWindowShown();
}

// While a log-out runs, its own question or message is open: a request
// then is the same one again.
void RequestLogOut(bool asks, bool greets) {
    if (loggingOut) return;
    if (!logOutPending) {
        pendingAsks = asks;
        pendingGreets = greets;
    } else {
        // An unattended request that meets a waiting asked-for one wins:
        // nobody may be there to answer.
        pendingAsks = pendingAsks && asks;
        pendingGreets = pendingGreets || greets;
    }
    logOutPending = true;
    CarryOutPendingLogOut();
}

}  // namespace

void StartIdleWatch() {
    SafeApplication* app = TheApp();
    ReadMinuteSeam();
    lastInput = GetTickCount();
    GetCursorPos(&lastCursor);
    inputHook = SetWindowsHookExA(WH_GETMESSAGE, InputHookProc, nullptr, GetCurrentThreadId());
    sessionNotifications =
        WTSRegisterSessionNotification(app->mainWindow, NOTIFY_FOR_THIS_SESSION) != FALSE;
    SetTimer(app->mainWindow, IdleTimerId, TickMs(), nullptr);
    SetCommandChecked(CmdLogOutWhenIdle, app->idleMinutes != 0);
    SetCommandChecked(CmdLogOutWhenHidden, app->logOutWhenHidden != 0);
}

void StopIdleWatch() {
    HWND window = TheApp()->mainWindow;
    KillTimer(window, IdleTimerId);
    if (sessionNotifications) WTSUnRegisterSessionNotification(window);
    sessionNotifications = false;
    if (inputHook) UnhookWindowsHookEx(inputHook);
    inputHook = nullptr;
}

void OnIdleTimer() {
    SafeApplication* app = TheApp();
    if (loggingOut) return;
    DWORD now = GetTickCount();
    bool loggedIn = app->LoggedIn();
    // The clock starts again at each log-in.
    if (loggedIn && !wasLoggedIn) lastInput = now;
    wasLoggedIn = loggedIn;
    if (!loggedIn) {
        logOutPending = false;
        MaskEveryPassword(false);
        // Not inside another save's wait, whose pause runs this clock too.
        if (app->Locked() && !SafeWaitUnderWay() && now - lastLockedSave >= LockedSaveRetryMs) {
            lastLockedSave = now;
            app->RetryLockedSave();
        }
        return;
    }
    // Without the hook no input would be seen: only the lock logs out then.
    if (inputHook && IdleTimeReached(now, lastInput, app->idleMinutes, minuteMs) && !logOutPending)
        RequestLogOut(false, true);
    else if (logOutPending)
        CarryOutPendingLogOut();
}

void OnSessionChange(WPARAM event) {
    if (event != WTS_SESSION_LOCK || !TheApp()->LoggedIn()) return;
    RequestLogOut(false, true);
}

void OnSystemSuspend() {
    if (!TheApp()->LoggedIn()) return;
    RequestLogOut(false, true);
}

void OnMainWindowHidden() {
    SafeApplication* app = TheApp();
    if (!app->logOutWhenHidden || !app->LoggedIn()) return;
    // Nobody may be there once it is hidden: as unattended as an idle
    // log-out; the log-in dialog greets once the window is back.
    RequestLogOut(false, true);
}

void ToggleLogOutWhenHidden() {
    SafeApplication* app = TheApp();
    app->logOutWhenHidden = app->logOutWhenHidden ? 0 : 1;
    SetCommandChecked(CmdLogOutWhenHidden, app->logOutWhenHidden != 0);
}

void ToggleLogOutWhenIdle() {
    SafeApplication* app = TheApp();
    app->idleMinutes = ToggledIdleMinutes(app->idleMinutes, app->idleMinutesWhenOn);
    if (app->idleMinutes != 0) app->idleMinutesWhenOn = app->idleMinutes;
    lastInput = GetTickCount();
    SetCommandChecked(CmdLogOutWhenIdle, app->idleMinutes != 0);
}

bool LogOutWaiting() {
    return (logOutPending && pendingGreets) || loggingOut;
}

void OnMainWindowShown() {
    if (!logInWanted) return;
    SafeApplication* app = TheApp();
    if (app->LoggedIn()) {
        logInWanted = false;
        return;
    }
    HWND window = app->mainWindow;
    if (!IsWindowVisible(window) || IsIconic(window) || ModalWindowOpen()) return;
    logInWanted = false;
    // The dialog fills in the name of the user who was logged out.
    PostMessageA(window, WM_COMMAND, CmdLogIn, 0);
}

void LogOutByCommand() {
    SafeApplication* app = TheApp();
    // Locked: the save is tried once more, and its failure asks.
    if (app->Locked() && !ModalWindowOpen()) {
        if (app->LogOut()) ClearOwnClipboard();
        return;
    }
    if (!app->LoggedIn()) return;
    // From the icon's menu a modal dialog may be open; what it holds is not
    // thrown away, so the log-out waits for it as an unattended one does.
    RequestLogOut(true, false);
}
