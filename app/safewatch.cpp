// The folder watch and the clock behind the looks at the safe. The program
// has one thread: the folder's change handle is waited on by the main
// message loop itself, and every look goes through the one timer, so that a
// burst of changes (a save is several) leads to one look.
#include <windows.h>
#include <string.h>
#include "app/application.h"
#include "app/safewait.h"
#include "app/safewatch.h"
#include "ui/modalwindows.h"
#include "ui/ui.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/utf16.h"

namespace {

const UINT RegularLookMs = 30000;
const UINT SoonMs = 150;
// While a dialog is open, or when the safe could not be read.
const UINT RetryMs = 500;

HANDLE folderWatch = INVALID_HANDLE_VALUE;
// The user whose folder is watched, or could not be: the clock and the
// activation are left to do the looking then.
char watchedUser[sizeof SafeApplication::userName] = "";

void LookIn(UINT ms) {
    SetTimer(TheApp()->mainWindow, SafeCheckTimerId, ms, nullptr);
}

void CloseWatch() {
    if (folderWatch != INVALID_HANDLE_VALUE) FindCloseChangeNotification(folderWatch);
    folderWatch = INVALID_HANDLE_VALUE;
    watchedUser[0] = '\0';
}

// The folder of the logged-in user's safe, watched while somebody is
// logged in; null when nothing is watched.
HANDLE CurrentWatch() {
    SafeApplication* app = TheApp();
    if (!app->LoggedIn()) {
        CloseWatch();
        return nullptr;
    }
    if (watchedUser[0] != '\0' && strcmp(app->userName, watchedUser) == 0)
        return folderWatch == INVALID_HANDLE_VALUE ? nullptr : folderWatch;
    CloseWatch();
    char path[PathBufferSize], folder[PathBufferSize];
    SafePathFor(app->userName, path);
    FolderOf(path, folder);
    wchar_t wide[WidePathCapacity];
    if (WideFromUtf8(folder, wide, WidePathCapacity))
        folderWatch = FindFirstChangeNotificationW(
            wide, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    strcpy(watchedUser, app->userName);
    return folderWatch == INVALID_HANDLE_VALUE ? nullptr : folderWatch;
}

}  // namespace

void StartSafeWatch() {
    LookIn(RegularLookMs);
}

void StopSafeWatch() {
    KillTimer(TheApp()->mainWindow, SafeCheckTimerId);
    CloseWatch();
}

BOOL GetMessageWatchingSafe(MSG* message) {
    for (;;) {
        if (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)) return message->message != WM_QUIT;
        HANDLE watch = CurrentWatch();
        DWORD woke = MsgWaitForMultipleObjectsEx(watch ? 1 : 0, watch ? &watch : nullptr, INFINITE,
                                                 QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (watch && woke == WAIT_OBJECT_0) {
            if (!FindNextChangeNotification(watch)) CloseWatch();
            LookIn(SoonMs);
        }
    }
}

void OnSafeCheckTimer() {
    SafeApplication* app = TheApp();
    if (!app->LoggedIn()) {
        LookIn(RegularLookMs);
        return;
    }
    // A change under way in a dialog, or a question, is not disturbed, nor
    // a save or look that waits for the safe, nor the row menu.
    if (ModalWindowOpen() || SafeWaitUnderWay() || RowMenuOpen()) {
        LookIn(RetryMs);
        return;
    }
    LookIn(RegularLookMs);
    ElsewhereCheck look = app->CheckSafeElsewhere();
    if (look == ElsewhereAgainSoon) LookIn(RetryMs);
    // A sync client's conflict copies are merged on every look that could
    // read the safe.
    if (look != ElsewhereAgainSoon && app->LoggedIn() && !ModalWindowOpen()) app->MergeConflictCopies();
}

void OnSafeWindowActivated() {
    if (TheApp()->LoggedIn()) LookIn(SoonMs);
}
