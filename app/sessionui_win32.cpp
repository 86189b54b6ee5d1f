// The log-in state's view of the windows: the main window's list view, its
// menu and the system message boxes.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <string.h>
#include "app/application.h"
#include "app/menustate.h"
#include "app/safewatch.h"
#include "app/shell.h"
#include "app/sessionui.h"
#include "app/statusbar.h"
#include "res/resource.h"
#include "safe/utf16.h"
#include "settings/settingstable.h"
#include "ui/pathshown.h"
#include "ui/ui.h"

namespace {

bool RefreshEntryList() {
    return TheApp()->RefreshList();
}

void SetMenuCommandEnabled(int command, bool enabled) {
    SetCommandEnabled(command, enabled);
}

int ListRowCount() {
    return (int)SendMessageA(TheApp()->listView, LVM_GETITEMCOUNT, 0, 0);
}

// The rows a deletion acts on: the selection, or the row menu's row.
int ListSelectedCount() {
    return RowsActedOnCount(TheApp()->listView);
}

bool ListRowSelected(int row) {
    return RowActedOn(TheApp()->listView, row);
}

bool ListRowEntryIndex(int row, uint32_t* index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.iSubItem = 0;
    if (!SendMessageA(TheApp()->listView, LVM_GETITEMA, 0, (LPARAM)&item)) return false;
    *index = (uint32_t)item.lParam;
    return true;
}

// A message may name a file beside the safe.
bool AskYesNo(HWND owner, const char* text, const char* caption) {
    // Every question here can lose data on Yes: No is the default button.
    return MessageBoxNamingPath(owner, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Over a window a modal dialog has disabled (the log-in dialog over the
// main window), a message belongs to the dialog: owned by the window
// beneath, it would enable that window again when it closes.
HWND MessageOwner(HWND owner) {
    if (owner && !IsWindowEnabled(owner)) {
        HWND popup = GetLastActivePopup(owner);
        if (popup && IsWindowEnabled(popup)) owner = popup;
    }
    return owner;
}

void ShowError(HWND owner, const char* text, const char* caption) {
    MessageBoxNamingPath(MessageOwner(owner), text, caption, MB_OK | MB_ICONERROR);
}

void ShowInfo(HWND owner, const char* text, const char* caption) {
    MessageBoxNamingPath(MessageOwner(owner), text, caption, MB_OK | MB_ICONINFORMATION);
}

HWND MainWindowHandle() {
    return TheApp()->mainWindow;
}

bool ReloadEntryList(const StringList& previous) {
    return TheApp()->ReloadList(previous);
}

// "&Undo Delete of Bank" with its key: the first letter is the access key,
// and "&" in a description is none.
void ShowUndoItem(int command, const char* item, const char* bare, const char* key) {
    char label[200];
    uint32_t n = 0;
    label[n++] = '&';
    const char* from = item ? item : bare;
    for (; *from && n + 2 < sizeof label - 16; ++from) {
        if (*from == '&') label[n++] = '&';
        label[n++] = *from;
    }
    label[n] = '\0';
    lstrcatA(label, "\b");
    lstrcatA(label, key);
    SetCommandText(command, label, item != nullptr);
}

// "Undo &Merge of NAME": the access key is the merge's own.
void ShowUndoMerge(const char* item) {
    char label[200] = "Undo &Merge";
    uint32_t n = (uint32_t)lstrlenA(label);
    const char* from = item ? item + 10 : "";  // past "Undo Merge"
    for (; *from && n + 2 < sizeof label; ++from) {
        if (*from == '&') label[n++] = '&';
        label[n++] = *from;
    }
    label[n] = '\0';
    SetCommandText(CmdUndoMerge, label, item != nullptr);
}

// Nimbrook\Hushcabinet in the user's application data, where the desk's
// settings are.
bool DeskFolder(char* out, uint32_t capacity) {
    wchar_t folder[MAX_PATH + 40];
    if (SHGetFolderPathW(NULL, CSIDL_APPDATA | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return false;
    static const wchar_t* const parts[] = {L"\\Nimbrook", L"\\Hushcabinet"};
    for (const wchar_t* part : parts) {
        if (lstrlenW(folder) + lstrlenW(part) + 2 > (int)(sizeof folder / sizeof folder[0])) return false;
        lstrcatW(folder, part);
        if (!CreateDirectoryW(folder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    lstrcatW(folder, L"\\");
    return Utf8FromWide(folder, out, capacity);
}

void ShowUndoRedo(const char* undoItem, const char* redoItem) {
    ShowUndoItem(CmdUndo, undoItem, "Undo", "Ctrl+Z");
    ShowUndoItem(CmdRedo, redoItem, "Redo", "Ctrl+Y");
}

void ShowUnsavedCount(uint32_t count) {
    ShowUnsavedChanges(count);
}

// A refusal is timed by looks half a second apart.
void LookAgainSoon() {
    HWND main = TheApp()->mainWindow;
    if (main) SetTimer(main, SafeCheckTimerId, 500, nullptr);
}

bool ShowAddedEntry(uint32_t index) {
    return TheApp()->ShowAddedEntry(index);
}

bool ShowReplacedEntry(uint32_t index) {
    return TheApp()->ShowReplacedEntry(index);
}

bool ShowRemovedEntries(const bool* removed, uint32_t count) {
    return TheApp()->ShowRemovedEntries(removed, count);
}

// The item is checked for a strong key and grayed while nobody is logged in.
void ShowKeyFormat(bool loggedIn, bool strong) {
    if (loggedIn)
        SetCommandChecked(CmdStrongKey, strong);
    else
        SetCommandEnabled(CmdStrongKey, false);
    StatusSessionChanged();
}

// The users whose safes were seen strong on this machine: one value under
// the program's key for the Windows user, the names between tabs.
const uint32_t StrongUsersCapacity = 4096;

bool StrongRecorded(const char* user) {
    char names[StrongUsersCapacity];
    if (!TheApp()->settings.ReadStringFrom(HiveCurrentUser, StrongUsersValue, names, sizeof names)) return false;
    char wanted[300];
    wsprintfA(wanted, "\t%s\t", user);
    return strstr(names, wanted) != nullptr;
}

void RecordStrong(const char* user, bool strong) {
    if (StrongRecorded(user) == strong || lstrlenA(user) > 256) return;
    char names[StrongUsersCapacity] = "";
    if (!TheApp()->settings.ReadStringFrom(HiveCurrentUser, StrongUsersValue, names, sizeof names)) names[0] = '\0';
    char wanted[300];
    wsprintfA(wanted, "\t%s\t", user);
    if (strong) {
        if (names[0] == '\0') lstrcpyA(names, "\t");
        if ((uint32_t)lstrlenA(names) + lstrlenA(user) + 2 > sizeof names) return;
        lstrcatA(names, user);
        lstrcatA(names, "\t");
    } else {
        char* at = strstr(names, wanted);
        if (at == nullptr) return;
        memmove(at, at + lstrlenA(wanted) - 1, strlen(at + lstrlenA(wanted) - 1) + 1);
    }
    TheApp()->settings.WriteStringTo(HiveCurrentUser, StrongUsersValue, names);
}

}  // namespace

bool UserInAnotherProgram() {
    HWND front = GetForegroundWindow();
    DWORD pid = 0;
    if (front) GetWindowThreadProcessId(front, &pid);
    // None in front, as while the activation passes from a closed dialog
    // to its owner, is no other program; nor is the desktop.
    if (!front || pid == GetCurrentProcessId() || front == GetDesktopWindow() ||
        front == GetShellWindow() || !IsWindowVisible(front))
        return false;
    HWND main = TheApp()->mainWindow;
    if (main) {
        FLASHWINFO flash = {};
        flash.cbSize = sizeof flash;
        flash.hwnd = main;
        flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
    }
    return true;
}

const SessionUi Win32SessionUi = {
    RefreshEntryList, SetMenuCommandEnabled, ListRowCount, ListSelectedCount, ListRowSelected,
    ListRowEntryIndex, AskYesNo, ShowError, MainWindowHandle, ReloadEntryList, ShowUndoRedo,
    ShowUpdatedElsewhere, ShowUnsavedCount, LookAgainSoon, AskMasterPasswordAgain, ShowInfo,
    ShowStatusNote, ShowSafeNote, ShowAddedEntry, ShowReplacedEntry, ShowRemovedEntries,
    ShowKeyFormat, StrongRecorded, RecordStrong, UserInAnotherProgram, ShowUndoMerge, DeskFolder,
};
