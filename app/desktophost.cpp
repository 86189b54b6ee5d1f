// The desktop side's view of the program: the application object, the main
// window's list, menu and status bar, and the program's dialogs.
#include <windows.h>
#include <commctrl.h>
#include "app/application.h"
#include "app/menustate.h"
#include "app/safewait.h"
#include "app/shell.h"
#include "app/statusbar.h"
#include "desktop/desktophost.h"
#include "ui/modalwindows.h"
#include "ui/ui.h"

namespace {

HINSTANCE ProgramInstance() {
    return TheApp()->GetInstance();
}

const char* ProgramTitle() {
    return TheApp()->FullTitle();
}

HWND MainWindowHandle() {
    return TheApp()->mainWindow;
}

bool IsLoggedIn() {
    return TheApp()->LoggedIn();
}

bool IsLocked() {
    return TheApp()->Locked();
}

bool LogOutAsked() {
    return TheApp()->LogOut();
}

bool LogOutUnattended() {
    return TheApp()->LogOutUnattended();
}

void ReportLocked() {
    SafeApplication* app = TheApp();
    app->ReportLocked(app->mainWindow);
}

bool RetryLockedSave() {
    return TheApp()->RetryLockedSave();
}

const char* EntryAt(uint32_t index) {
    return TheApp()->entries.GetAt(index);
}

int ListRowCount() {
    return (int)SendMessageA(TheApp()->listView, LVM_GETITEMCOUNT, 0, 0);
}

bool ListRowEntryIndex(int row, uint32_t* index) {
    LPARAM data;
    if (!RowItemData(TheApp()->listView, row, &data) || data < 0) return false;
    *index = (uint32_t)data;
    return true;
}

bool ListCurrentRowEntry(uint32_t* index) {
    return CurrentRowEntry(TheApp()->listView, index);
}

void ShowCopied(bool password, uint32_t delayMs, bool (*stillOnClipboard)()) {
    ShowClipboardCopied(password ? CopiedPassword : CopiedUserName, delayMs, stillOnClipboard);
}

DesktopHost programHost;

}  // namespace

void SetUpDesktopHost() {
    SafeApplication* app = TheApp();
    DesktopHost& host = programHost;
    host.instance = ProgramInstance;
    host.fullTitle = ProgramTitle;
    host.mainWindow = MainWindowHandle;
    host.loggedIn = IsLoggedIn;
    host.locked = IsLocked;
    host.logOut = LogOutAsked;
    host.logOutUnattended = LogOutUnattended;
    host.reportLocked = ReportLocked;
    host.retryLockedSave = RetryLockedSave;
    host.safeWaitUnderWay = SafeWaitUnderWay;
    host.entryAt = EntryAt;
    host.rowCount = ListRowCount;
    host.rowEntryIndex = ListRowEntryIndex;
    host.currentRowEntry = ListCurrentRowEntry;
    host.maskEveryPassword = MaskEveryPassword;
    host.modalWindowOpen = ModalWindowOpen;
    host.frontModalWindow = FrontModalWindow;
    host.bringModalWindowToFront = BringModalWindowToFront;
    host.closeModalWindowsHoldingNothingTyped = CloseModalWindowsHoldingNothingTyped;
    host.openLogInDialog = OpenLoginDialog;
    host.logInDialogOpen = LogInDialogOpen;
    host.userInAnotherProgram = UserInAnotherProgram;
    host.chooseEntry = ChooseEntry;
    host.setCommandChecked = SetCommandChecked;
    host.showNote = ShowStatusNote;
    host.showStandingNote = ShowStandingNote;
    host.showClipboardCopied = ShowCopied;
    host.showClipboardCleared = ShowClipboardCleared;
    host.clearClipboardStatus = ClearClipboardStatus;
    host.options.idleMinutes = &app->idleMinutes;
    host.options.idleMinutesWhenOn = &app->idleMinutesWhenOn;
    host.options.logOutWhenHidden = &app->logOutWhenHidden;
    host.options.taskbarOnly = &app->taskbarOnly;
    host.options.runAtStartup = &app->runAtStartup;
    host.options.typingHotkey = &app->typingHotkey;
    host.options.clipboardSeconds = &app->clipboardSeconds;
    SetDesktopHost(&host);
}
