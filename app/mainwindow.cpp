// The main window: single instance, creation with the list pane, the message
// loop with the accelerators, command dispatch, the menu states and the end
// of the Windows session.
#include <windows.h>
#include <commctrl.h>
#include <stddef.h>
#include "app/application.h"
#include "desktop/clipboard.h"
#include "desktop/idlelogout.h"
#include "desktop/instance.h"
#include "app/menustate.h"
#include "app/safewait.h"
#include "app/safewatch.h"
#include "app/shell.h"
#include "app/statusbar.h"
#include "desktop/startupshortcut.h"
#include "desktop/tray.h"
#include "desktop/traymenu.h"
#include "desktop/typing.h"
#include "res/resource.h"
#include "settings/settingstable.h"
#include "ui/modalwindows.h"
#include "ui/ui.h"

namespace {

const int ColumnCount = 3;
const int InitialColumnWidth = 100;

// Set just before the window is first shown; the first restored or
// maximized size posts the Log In command and clears it.
bool FirstShowPending = false;

// The control of the main window that had the keyboard focus when the
// window was last deactivated; the list when there is none yet.
HWND focusToRestore = nullptr;

// The status bar along the bottom; the pane fills the rest of the client
// area, and the list the pane.
void LayoutClientArea() {
    SafeApplication* app = TheApp();
    RECT area;
    int barHeight = LayoutStatusBar();
    if (GetClientRect(app->mainWindow, &area)) {
        int height = area.bottom - area.top - barHeight;
        SetWindowPos(app->listPane, nullptr, 0, 0, area.right - area.left, height > 0 ? height : 0,
                     SWP_NOZORDER);
    }
    if (GetClientRect(app->listPane, &area))
        SetWindowPos(app->listView, nullptr, 0, 0, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER);
}

void OnFirstShow() {
    if (!FirstShowPending) return;
    PostMessageA(TheApp()->mainWindow, WM_COMMAND, CmdLogIn, 0);
    FirstShowPending = false;
}

LRESULT OnCreate(HWND window) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return 0;
}

void SaveWindowSettings(HWND window) {
    SafeApplication* app = TheApp();
    app->settings.SaveWindowPlacement(MainWindowDim, window, true, true);
    app->settings.SaveColumnWidths(MainListviewDim, app->listView, ColumnCount);
}

LRESULT OnDestroy(HWND window) {
    SaveWindowSettings(window);
    StopIdleWatch();
    StopTypingHotkey();
    StopSafeWatch();
    ClearOwnClipboard();
    ShowTrayIcon(false);
    PostQuitMessage(0);
    return 0;
}

LRESULT OnSize(WPARAM kind) {
    LayoutClientArea();
    if (kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) {
        OnFirstShow();
        OnMainWindowShown();
    } else if (kind == SIZE_MINIMIZED) {
        OnMainWindowMinimized();
        OnMainWindowHidden();
    }
    return 0;
}

LRESULT OnShowWindow(HWND window, WPARAM shown, LPARAM how) {
    if (!shown) OnMainWindowHidden();
    return DefWindowProcA(window, WM_SHOWWINDOW, shown, how);
}

// Exit, the close box, Alt+F4, the taskbar's "Close window" and the icon's
// Exit. Over an open modal window they only bring it to the front: what it
// holds is neither lost nor taken as confirmed. Otherwise the user is logged
// out as Log Out does it, so a change that still cannot be saved is asked
// about and the user may stay; then our copy leaves the clipboard.
void ExitProgram() {
    if (BringModalWindowToFront()) return;
    SafeApplication* app = TheApp();
    bool stays = (app->LoggedIn() || app->Locked()) && !app->LogOut();
    ForgetLeaveAsked();
    if (stays) return;
    ClearOwnClipboardBeforeEnd();
    PostQuitMessage(0);
}

// Ctrl+L logs in, or out while somebody is logged in.
void LogInOrOut(HWND window) {
    if (TheApp()->LoggedIn()) {
        LogOutByCommand();
        return;
    }
    OpenLoginDialog(window);
    ResumeTypingAfterLogIn();
}

void RestoreFocus(HWND window) {
    HWND target = focusToRestore;
    if (!target || !IsWindow(target) || !IsChild(window, target)) target = TheApp()->listView;
    if (target) SetFocus(target);
}

LRESULT OnActivate(HWND window, WPARAM state) {
    // The whole parameter: deactivation while minimized counts as active.
    TheApp()->activePane = state != 0 ? (HWND)GetWindowLongPtrA(window, GWLP_USERDATA) : nullptr;
    if (LOWORD(state) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) focusToRestore = focus;
    } else {
        if (!HIWORD(state)) RestoreFocus(window);
        OnMainWindowShown();
        OnSafeWindowActivated();
    }
    return 0;
}

LRESULT OnActivateApp(HWND window, WPARAM active, LPARAM thread) {
    OnProgramActivation(active != FALSE);
    return DefWindowProcA(window, WM_ACTIVATEAPP, active, thread);
}

LRESULT OnSetFocus(HWND window) {
    RestoreFocus(window);
    return 0;
}

// Commands that neither change the entries nor open a window run at once,
// also while a save waits for the safe; every other one waits its turn.
bool RunsDuringSafeWait(WORD command) {
    switch (command) {
    case CmdCopyUserName:
    case CmdCopyPassword:
    case CmdSelectAll:
    case CmdHide:
    case CmdHideKey:
    case CmdTrayRestore:
    case CmdResideOnTaskbar:
    case CmdLogOutWhenIdle:
    case CmdLogOutWhenHidden: return true;
    default: return false;
    }
}

LRESULT OnCommand(HWND window, WORD command) {
    SafeApplication* app = TheApp();
    if (!RunsDuringSafeWait(command) && DeferWhileSafeWaits(window, WM_COMMAND, command, 0)) return 0;
    switch (command) {
    case CmdAbout: ShowAboutBox(window); break;
    case CmdExit: ExitProgram(); break;
    case CmdSetPassword:
        if (app->LoggedIn()) OpenNewPasswordDialog(window);
        break;
    case CmdLogIn:
        OpenLoginDialog(window);
        ResumeTypingAfterLogIn();
        break;
    case CmdLogInKey:
        LogInOrOut(window);
        ForgetLeaveAsked();
        break;
    case CmdLogOut:
        LogOutByCommand();
        ForgetLeaveAsked();
        break;
    case CmdAddEntry:
    case CmdAddEntryKey: OpenEntryDialog(window, true); break;
    case CmdDeleteEntries:
    case CmdDeleteKey: DeleteSelectedRows(window); break;
    case CmdEditEntry: OpenEntryDialog(window, false); break;
    case CmdResideOnTaskbar: ToggleTaskbarOnly(); break;
    case CmdHide:
    case CmdHideKey: HideMainWindow(); break;
    case CmdSelectAll: app->SelectAllRows(); break;
    case CmdRunAtStartup: ToggleRunAtStartup(); break;
    case CmdFind: OpenFindDialog(window); break;
    case CmdFindNext: FindNextEntry(window); break;
    case CmdCopyUserName: CopyUserName(); break;
    case CmdCopyPassword: CopyPassword(); break;
    case CmdLogOutWhenIdle: ToggleLogOutWhenIdle(); break;
    case CmdLogOutWhenHidden: ToggleLogOutWhenHidden(); break;
    case CmdTrayRestore: RestoreFromTray(); break;
    case CmdTypeLogin: TypeFromList(false); break;
    case CmdTypePassword: TypeFromList(true); break;
    case CmdTypeHotkey: ToggleTypingHotkey(); break;
    case CmdUndo: app->UndoLastChange(window); break;
    case CmdImport: ImportFromCsv(window); break;
    case CmdExport: ExportToCsv(window); break;
    case CmdRedo: app->RedoLastChange(window); break;
    case CmdUndoMerge: app->UndoLastMerge(window); break;
    case CmdOptions: OpenOptions(window); break;
    case CmdStrongKey: OpenStrongKeyDialog(window); break;
    default: break;
    }
    return 0;
}

LRESULT OnClose(HWND window) {
    if (DeferWhileSafeWaits(window, WM_CLOSE, 0, 0)) return 0;
    // When the loop ends, Run destroys the window.
    ExitProgram();
    return 0;
}

LRESULT OnDestroyClipboard() {
    OnClipboardEmptied();
    return 0;
}

LRESULT OnPowerBroadcast(WPARAM event) {
    if (event == PBT_APMSUSPEND) OnSystemSuspend();
    return TRUE;
}

LRESULT OnTimer(WPARAM timer) {
    switch (timer) {
    case ClipboardTimerId: OnClipboardTimer(); break;
    case IdleTimerId: OnIdleTimer(); break;
    case TrayMenuTimerId: OnTrayMenuTimer(); break;
    case TrayRetryTimerId: OnTrayRetryTimer(); break;
    case StatusTimerId: OnStatusTimer(); break;
    case SafeCheckTimerId: OnSafeCheckTimer(); break;
    case SafeWaitTimerId: OnSafeWaitTimer(); break;
    default: break;
    }
    return 0;
}

LRESULT OnSessionChangeMessage(WPARAM event) {
    OnSessionChange(event);
    return 0;
}

LRESULT OnHotkey(HWND window, WPARAM id) {
    if (DeferWhileSafeWaits(window, WM_HOTKEY, id, 0)) return 0;
    OnTypingHotkey(id);
    return 0;
}

LRESULT OnTrayMessage(WPARAM wParam, LPARAM lParam) {
    OnTrayNotify(wParam, lParam);
    return 0;
}

LRESULT OnQueryEndSession() {
    // Nothing needs the session to wait; the work is done at its end.
    return TRUE;
}

// Windows ends the process soon after this returns, so everything an exit
// would keep is kept here and now: the settings, and the safe through a
// log-out, which also wipes the entries and the password from memory.
LRESULT OnEndSession(HWND window, WPARAM ending) {
    if (!ending) return 0;
    SafeApplication* app = TheApp();
    SaveWindowSettings(window);
    app->WriteExitSettings();
    StopIdleWatch();
    StopSafeWatch();
    if (app->LoggedIn() || app->Locked()) app->LogOut();
    ClearOwnClipboardBeforeEnd();
    ShowTrayIcon(false);
    // Should the process live on, it leaves the usual way.
    PostQuitMessage(0);
    return 0;
}

// A later start asked for the window: restored, shown if hidden, in front.
LRESULT OnRestoreRequest(HWND window) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return 0;
}

// The registered messages, which have no fixed number to switch on.
LRESULT OnOtherMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RestoreRequestMessage()) return OnRestoreRequest(window);
    if (message == StatusUpdateMessage()) {
        OnStatusUpdate();
        return 0;
    }
    if (message == TaskbarCreatedMessage()) {
        OnTaskbarCreated();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The first-run column width, in pixels at 96 DPI, grown with the screen's
// DPI so that the headers fit as they do at 96.
int ScaledColumnWidth() {
    int dpi = 96;
    HDC screen = GetDC(nullptr);
    if (screen) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return dpi > 96 ? MulDiv(InitialColumnWidth, dpi, 96) : InitialColumnWidth;
}

void CreateListPane(SafeApplication* app) {
    app->listPane = CreateDialogParamA(app->GetInstance(), MAKEINTRESOURCEA(IDD_LISTPANE),
                                       app->mainWindow, ListPaneProc, 0);
    LayoutClientArea();
    app->listView = GetDlgItem(app->listPane, IDC_ENTRYLIST);
    int width = ScaledColumnWidth();
    InsertListColumn(app->listView, 0, "Description", width);
    InsertListColumn(app->listView, 1, "Username", width);
    InsertListColumn(app->listView, 2, "Password", width);
    app->settings.RestoreColumnWidths(MainListviewDim, app->listView, ColumnCount);
    SendMessageA(app->listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
}

void RunMessageLoop(SafeApplication* app, HACCEL accelerators) {
    MSG message;
    for (;;) {
        if (!GetMessageWatchingSafe(&message)) break;
        if (TranslateAcceleratorA(app->mainWindow, accelerators, &message)) {
            DispatchMessageA(&message);
            continue;
        }
        if (app->activePane && IsDialogMessageA(app->listPane, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_DESTROY: return OnDestroy(window);
    case WM_SIZE: return OnSize(wParam);
    case WM_ACTIVATE: return OnActivate(window, wParam);
    case WM_ACTIVATEAPP: return OnActivateApp(window, wParam, lParam);
    case WM_SETFOCUS: return OnSetFocus(window);
    case WM_COMMAND: return OnCommand(window, LOWORD(wParam));
    case WM_CLOSE: return OnClose(window);
    case WM_QUERYENDSESSION: return OnQueryEndSession();
    case WM_ENDSESSION: return OnEndSession(window, wParam);
    case TrayCallbackMessage: return OnTrayMessage(wParam, lParam);
    case WM_TIMER: return OnTimer(wParam);
    case WM_WTSSESSION_CHANGE: return OnSessionChangeMessage(wParam);
    case WM_HOTKEY: return OnHotkey(window, wParam);
    case WM_POWERBROADCAST: return OnPowerBroadcast(wParam);
    case WM_DESTROYCLIPBOARD: return OnDestroyClipboard();
    case WM_SHOWWINDOW: return OnShowWindow(window, wParam, lParam);
    default: return OnOtherMessage(window, message, wParam, lParam);
    }
}

void SafeApplication::Run() {
    mainWindow = CreateWindowExA(WS_EX_APPWINDOW, ProductName(), FullTitle(),
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 GetInstance(), nullptr);
    if (!mainWindow) {
        MessageBoxA(GetDesktopWindow(), "Could not initialize application", "ERROR",
                    MB_ICONERROR | MB_OK);
        return;
    }
    settings.RestoreWindowPlacement(MainWindowDim, mainWindow, true, true);
    CreateStatusBar(mainWindow);
    CreateListPane(this);
    InitClipboard();
    StartIdleWatch();
    StartTypingHotkey();
    StartSafeWatch();

    SetCommandChecked(CmdResideOnTaskbar, taskbarOnly != 0);
    SetCommandChecked(CmdRunAtStartup, runAtStartup != 0);
    FirstShowPending = true;
    // The icon first: a start minimized with "Reside on Taskbar" on hides
    // the window only when the icon is there to bring it back.
    ShowTrayIcon(true);
    // Only the startup shortcut's start comes up minimized; a start by hand
    // shows the window, which greets with the log-in dialog.
    ShowWindow(mainWindow, startedAtLogOn ? SW_SHOWMINIMIZED : SW_SHOWDEFAULT);

    HACCEL accelerators = LoadAcceleratorsA(GetInstance(), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    StartSafeWaits(accelerators);
    RunMessageLoop(this, accelerators);
    DestroyWindow(mainWindow);
}
