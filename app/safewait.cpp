// The waits of the safe code (safe/shareio.h's pause) run the message loop:
// the window paints and answers while a save or a look waits for another
// copy's lock or a held file. The one thread must not start a second save
// or look meanwhile, so the commands that would are kept and posted again
// once the wait is over, in their order, by a timer that only then finds
// no pause under way.
#include "app/safewait.h"

#include "app/application.h"
#include "app/statusbar.h"
#include "res/resource.h"
#include "safe/shareio.h"
#include "safe/strongkey.h"

namespace {

const UINT WaitOverCheckMs = 200;
const int DeferredCapacity = 32;

struct DeferredMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

DeferredMessage deferred[DeferredCapacity];
int deferredCount = 0;
int pausesUnderWay = 0;
// From the first pause until the kept messages have been posted again.
bool waitOpen = false;
bool quitSeen = false;
HACCEL waitAccelerators = nullptr;

bool IsInputMessage(UINT message) {
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
    if (message >= WM_LBUTTONDOWN && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL) return true;
    return message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK;
}

// A modal window disables the main window; a wait that began under one
// (a log-in) came from its own command, which is under way.
bool ModalWindowUp(HWND main) {
    return !IsWindowEnabled(main);
}

void HandleDuringWait(SafeApplication* app, MSG* message) {
    if (IsInputMessage(message->message) && ModalWindowUp(app->mainWindow)) return;
    if (waitAccelerators && TranslateAcceleratorA(app->mainWindow, waitAccelerators, message)) return;
    if (app->activePane && IsDialogMessageA(app->listPane, message)) return;
    TranslateMessage(message);
    DispatchMessageA(message);
}

// The pause of the safe code: up to ms, handling messages meanwhile.
void PauseAnswering(uint32_t ms) {
    SafeApplication* app = TheApp();
    HWND main = app->mainWindow;
    if (quitSeen || !main || !IsWindow(main)) {
        Sleep(ms);
        return;
    }
    ++pausesUnderWay;
    if (!waitOpen) {
        waitOpen = true;
        ShowSafeWaiting(true);
    }
    SetTimer(main, SafeWaitTimerId, WaitOverCheckMs, nullptr);
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (!quitSeen && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // For the main loop, once the operation under way is over.
                quitSeen = true;
                PostQuitMessage((int)message.wParam);
                break;
            }
            HandleDuringWait(app, &message);
        }
        DWORD spent = GetTickCount() - start;
        if (quitSeen || spent >= ms) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, ms - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    --pausesUnderWay;
}

// A strong key's derivation runs on a thread of its own; meanwhile the
// window answers through the pause, with the wait cursor and "Opening the
// safe..." in the status bar. Once the program is leaving it is not waited
// for.
HCURSOR cursorBeforeOpening = nullptr;
int openingsUnderWay = 0;

void BeginOpening() {
    if (openingsUnderWay++ > 0) return;
    ShowSafeOpening(true);
    cursorBeforeOpening = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void EndOpening() {
    if (--openingsUnderWay > 0) return;
    ShowSafeOpening(false);
    SetCursor(cursorBeforeOpening);
}

// Exit, the close box or Log Out came while a key was being derived: the
// derivation is not waited for, so that they are carried out at once (a
// save that needed the key then fails as any failed save does, and is
// asked about).
bool leaveAsked = false;

bool LeavingWhileOpening() {
    return quitSeen || leaveAsked;
}

bool EndsTheLogIn(UINT message, WPARAM wParam) {
    if (message == WM_CLOSE) return true;
    return message == WM_COMMAND && (wParam == CmdExit || wParam == CmdLogOut || wParam == CmdLogInKey);
}

}  // namespace

void StartSafeWaits(HACCEL accelerators) {
    waitAccelerators = accelerators;
    TheShareOps.pause = PauseAnswering;
    TheStrongKeyWait = StrongKeyWait{BeginOpening, EndOpening, LeavingWhileOpening};
}

bool SafeWaitUnderWay() {
    return pausesUnderWay > 0;
}

bool DeferWhileSafeWaits(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!waitOpen) return false;
    // Over a modal window they only bring it to the front: nothing to hurry.
    if (openingsUnderWay > 0 && EndsTheLogIn(message, wParam) && !ModalWindowUp(TheApp()->mainWindow))
        leaveAsked = true;
    // Beyond the room kept, a command is dropped rather than run in the wait.
    if (deferredCount < DeferredCapacity) deferred[deferredCount++] = {window, message, wParam, lParam};
    return true;
}

void OnSafeWaitTimer() {
    if (pausesUnderWay > 0) return;
    HWND main = TheApp()->mainWindow;
    ShowSafeWaiting(false);
    // After a question or message that followed the wait, not inside it.
    if (ModalWindowUp(main)) return;
    KillTimer(main, SafeWaitTimerId);
    waitOpen = false;
    for (int i = 0; i < deferredCount; ++i)
        PostMessageA(deferred[i].window, deferred[i].message, deferred[i].wParam, deferred[i].lParam);
    deferredCount = 0;
}

void ForgetLeaveAsked() {
    leaveAsked = false;
}
