// The idle, lock, sleep and hide log-outs. Input is noticed by a message
// hook on the program's thread, so that typing into a modal dialog, whose
// message loop is not the main one, counts as well. A clock tick checks the
// time and carries out a log-out that had to wait for a dialog.
#include <windows.h>
#include <wtsapi32.h>
#include "desktop/clipboard.h"
#include "desktop/desktophost.h"
#include "desktop/idlelogout.h"
#include "desktop/idlerule.h"
#include "desktop/testseam.h"
#include "res/resource.h"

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

// A log-out that is due waits for the modal windows that hold typed text to
// close. One the user asked for (a command) asks before losing changes that
// cannot be saved and greets no one afterwards; an unattended one asks
// nothing and has the log-in dialog greet afterwards.
enum LogOutState {
    NoLogOut,
    AskedLogOutWaits,
    UnattendedLogOutWaits,
    // Carried out now: its own question or message may be open.
    LogOutUnderWay,
};
LogOutState logOut = NoLogOut;
// After an unattended log-out, until the log-in dialog has been opened; a
// log-in made another way meanwhile clears it only once the main window is
// shown.
bool logInWanted = false;
DWORD lastLockedSave = 0;

bool LogOutWaits() {
    return logOut == AskedLogOutWaits || logOut == UnattendedLogOutWaits;
}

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
    const DesktopHost& host = TheDesktopHost();
    if (!host.loggedIn()) {
        // Logged out some other way meanwhile.
        logOut = NoLogOut;
        host.maskEveryPassword(false);
        return;
    }
    if (logOut == LogOutUnderWay) return;
    // A save that waits for the safe ends first; the next tick carries on.
    if (host.safeWaitUnderWay()) return;
    if (host.modalWindowOpen()) {
        if (host.closeModalWindowsHoldingNothingTyped()) host.maskEveryPassword(true);
        return;
    }
    bool unattended = logOut == UnattendedLogOutWaits;
    logOut = LogOutUnderWay;
    bool loggedOut = unattended ? host.logOutUnattended() : host.logOut();
    logOut = NoLogOut;
    host.maskEveryPassword(false);
    lastInput = GetTickCount();
    lastLockedSave = lastInput;
    if (!loggedOut) return;
    ClearOwnClipboard();
    if (host.locked()) host.reportLocked();
    if (!unattended) return;
    logInWanted = true;
    OnMainWindowShown();
}

// wanted is AskedLogOutWaits or UnattendedLogOutWaits. While a log-out
// runs, its own question or message is open: a request then is the same
// one again.
void RequestLogOut(LogOutState wanted) {
    if (logOut == LogOutUnderWay) return;
    // An unattended request that meets a waiting asked-for one wins, and
    // one that waits stays: nobody may be there to answer.
    if (logOut != UnattendedLogOutWaits) logOut = wanted;
    CarryOutPendingLogOut();
}

}  // namespace

void StartIdleWatch() {
    const DesktopHost& host = TheDesktopHost();
    ReadMinuteSeam();
    lastInput = GetTickCount();
    GetCursorPos(&lastCursor);
    inputHook = SetWindowsHookExA(WH_GETMESSAGE, InputHookProc, nullptr, GetCurrentThreadId());
    sessionNotifications =
        WTSRegisterSessionNotification(host.mainWindow(), NOTIFY_FOR_THIS_SESSION) != FALSE;
    SetTimer(host.mainWindow(), IdleTimerId, TickMs(), nullptr);
    host.setCommandChecked(CmdLogOutWhenIdle, *host.options.idleMinutes != 0);
    host.setCommandChecked(CmdLogOutWhenHidden, *host.options.logOutWhenHidden != 0);
}

void StopIdleWatch() {
    HWND window = TheDesktopHost().mainWindow();
    KillTimer(window, IdleTimerId);
    if (sessionNotifications) WTSUnRegisterSessionNotification(window);
    sessionNotifications = false;
    if (inputHook) UnhookWindowsHookEx(inputHook);
    inputHook = nullptr;
}

void OnIdleTimer() {
    const DesktopHost& host = TheDesktopHost();
    if (logOut == LogOutUnderWay) return;
    DWORD now = GetTickCount();
    bool loggedIn = host.loggedIn();
    // The clock starts again at each log-in.
    if (loggedIn && !wasLoggedIn) lastInput = now;
    wasLoggedIn = loggedIn;
    if (!loggedIn) {
        logOut = NoLogOut;
        host.maskEveryPassword(false);
        // A log-in that waited for the user to come back from another
        // program, should the activation have gone by unseen.
        OnMainWindowShown();
        // Not inside another save's wait, whose pause runs this clock too.
        if (host.locked() && !host.safeWaitUnderWay() &&
            now - lastLockedSave >= LockedSaveRetryMs) {
            lastLockedSave = now;
            host.retryLockedSave();
        }
        return;
    }
    // Without the hook no input would be seen: only the lock logs out then.
    if (inputHook && IdleTimeReached(now, lastInput, *host.options.idleMinutes, minuteMs) &&
        !LogOutWaits())
        RequestLogOut(UnattendedLogOutWaits);
    else if (LogOutWaits())
        CarryOutPendingLogOut();
}

void OnSessionChange(WPARAM event) {
    if (event != WTS_SESSION_LOCK || !TheDesktopHost().loggedIn()) return;
    RequestLogOut(UnattendedLogOutWaits);
}

void OnSystemSuspend() {
    if (!TheDesktopHost().loggedIn()) return;
    RequestLogOut(UnattendedLogOutWaits);
}

void OnMainWindowHidden() {
    const DesktopHost& host = TheDesktopHost();
    if (!*host.options.logOutWhenHidden || !host.loggedIn()) return;
    // Nobody may be there once it is hidden: as unattended as an idle
    // log-out; the log-in dialog greets once the window is back.
    RequestLogOut(UnattendedLogOutWaits);
}

void ToggleLogOutWhenHidden() {
    const DesktopHost& host = TheDesktopHost();
    int32_t* logOutWhenHidden = host.options.logOutWhenHidden;
    *logOutWhenHidden = *logOutWhenHidden ? 0 : 1;
    host.setCommandChecked(CmdLogOutWhenHidden, *logOutWhenHidden != 0);
}

void ToggleLogOutWhenIdle() {
    const DesktopHost& host = TheDesktopHost();
    int32_t* idleMinutes = host.options.idleMinutes;
    int32_t* whenOn = host.options.idleMinutesWhenOn;
    *idleMinutes = ToggledIdleMinutes(*idleMinutes, *whenOn);
    if (*idleMinutes != 0) *whenOn = *idleMinutes;
    lastInput = GetTickCount();
    host.setCommandChecked(CmdLogOutWhenIdle, *idleMinutes != 0);
}

bool LogOutWaiting() {
    return logOut == UnattendedLogOutWaits || logOut == LogOutUnderWay;
}

void OnMainWindowShown() {
    if (!logInWanted) return;
    const DesktopHost& host = TheDesktopHost();
    if (host.loggedIn()) {
        logInWanted = false;
        return;
    }
    HWND window = host.mainWindow();
    if (!IsWindowVisible(window) || IsIconic(window) || host.modalWindowOpen()) return;
    // Not while the user works in another program's window: the dialog
    // would take the keys they are typing. It opens once they come to the
    // program.
    if (host.userInAnotherProgram()) return;
    logInWanted = false;
    // The dialog fills in the name of the user who was logged out.
    PostMessageA(window, WM_COMMAND, CmdLogIn, 0);
}

void LogOutByCommand() {
    const DesktopHost& host = TheDesktopHost();
    // Locked: the save is tried once more, and its failure asks.
    if (host.locked() && !host.modalWindowOpen()) {
        if (host.logOut()) ClearOwnClipboard();
        return;
    }
    if (!host.loggedIn()) return;
    // From the icon's menu a modal dialog may be open; what it holds is not
    // thrown away, so the log-out waits for it as an unattended one does.
    RequestLogOut(AskedLogOutWaits);
}
