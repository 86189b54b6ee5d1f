// Drives a real GUI program of the same Wine prefix from a second process:
// starts it in a directory of its own, waits for its windows, reads and sets
// their texts, presses buttons and keys, reads its list view, its menu and
// the settings it leaves in the registry, runs safetool on its safes and
// takes screenshots. Every wait polls and gives up after a timeout.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

// ---- Paths -----------------------------------------------------------------

// A path as the build gave it (a POSIX path under Wine becomes Z:\...).
std::string WindowsPath(const char* path);
std::string JoinPath(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Deletes dir with everything in it (if it exists) and creates it empty.
bool MakeEmptyDirectory(const std::string& dir);
bool CopyFileTo(const std::string& from, const std::string& to);

// ---- Waiting ---------------------------------------------------------------

const int PollIntervalMs = 25;
const int DefaultTimeoutMs = 10000;

// Polls cond every PollIntervalMs until it holds or timeoutMs have passed;
// pumps the driver's own messages in between. True when cond held.
template <class Condition>
bool WaitFor(Condition cond, int timeoutMs = DefaultTimeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if ((int)(GetTickCount() - start) >= timeoutMs) return cond();
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(PollIntervalMs);
    }
}

bool WaitForFile(const std::string& path, int timeoutMs = DefaultTimeoutMs);
bool WaitForFileGone(const std::string& path, int timeoutMs = DefaultTimeoutMs);

// ---- Processes -------------------------------------------------------------

struct Process {
    PROCESS_INFORMATION info;
    HANDLE job;       // kills the program when the driver dies
    bool running;
};

// Starts exePath with working directory dir. extraEnv, when not null, is a
// block of "NAME=value\0...\0\0" entries that replace or add to the
// driver's environment; arguments, when not null, follow the program's
// name on its command line. With resume false the process is made but
// holds still until ResumeProcess, so that several can start at once.
bool StartProcess(Process* proc, const std::string& exePath, const std::string& dir,
                  const char* extraEnv = NULL, const char* arguments = NULL,
                  bool resume = true);
bool ResumeProcess(Process* proc);
// Waits for the process to end; its exit code in *exitCode.
bool WaitForExit(Process* proc, DWORD* exitCode, int timeoutMs = DefaultTimeoutMs);
bool ProcessRunning(const Process* proc);
// Ends the process if it still runs and closes the handles; false when it
// was still there after being ended.
bool StopProcess(Process* proc);

// Runs a console program to its end with stdinText as standard input;
// its standard output (and error) are returned.
bool RunConsoleProgram(const std::string& exePath, const std::string& args,
                       const std::string& stdinText, std::string* stdoutText,
                       std::string* stderrText, DWORD* exitCode,
                       int timeoutMs = 30000);

// The file a module of process pid was loaded from ("" when not loaded).
std::string ModulePathOf(DWORD pid, const char* moduleName);

// ---- Windows ---------------------------------------------------------------

// First top-level window (visible or not) of the class owned by pid.
HWND FindTopWindow(DWORD pid, const char* className, const char* caption = NULL);
HWND WaitForTopWindow(DWORD pid, const char* className, const char* caption = NULL,
                      int timeoutMs = DefaultTimeoutMs);
// A dialog ("#32770") of pid with exactly this caption; the wait returns it
// once it is shown.
HWND FindDialog(DWORD pid, const char* caption);
HWND WaitForDialog(DWORD pid, const char* caption, int timeoutMs = DefaultTimeoutMs);
bool WaitForWindowGone(HWND window, int timeoutMs = DefaultTimeoutMs);
// Until neither the window nor any visible child of it waits to be painted
// (a screenshot before that may show half a dialog).
bool WaitForPainted(HWND window, int timeoutMs = DefaultTimeoutMs);
// Every top-level dialog of pid, visible or not.
std::vector<HWND> DialogsOf(DWORD pid);
// All visible top-level windows of pid.
std::vector<HWND> VisibleWindowsOf(DWORD pid);
// Every top-level window of the class, of any process, visible or not.
std::vector<HWND> TopWindowsOfClass(const char* className);
// SendMessage that gives up after a few seconds (a hung or busy
// receiver); false then, or when the window is gone.
bool SendWithTimeout(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result);

// Window text through WM_GETTEXT (works across processes, unlike
// GetWindowTextA).
std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int controlId);
bool SetControlText(HWND dialog, int controlId, const std::string& text);
bool WaitForControlText(HWND dialog, int controlId, const std::string& text,
                        int timeoutMs = DefaultTimeoutMs);
bool ControlEnabled(HWND dialog, int controlId);
// Until window is the active window of its thread (asking for the
// foreground meanwhile): a button pressed in an inactive dialog loses the
// press, since the activation takes the focus and the button's capture away.
bool WaitUntilActive(HWND window);
// Presses a push button: BM_CLICK posted, so that a modal window it opens
// does not block the driver.
bool ClickButton(HWND dialog, int controlId);
// Posts WM_COMMAND with the id (as menus and accelerators do).
bool PostCommand(HWND window, int commandId);
// Moves the dialog's focus to one of its controls.
bool FocusControl(HWND dialog, int controlId);
// Waits until control has the keyboard focus of its thread.
bool WaitForFocus(HWND control, int timeoutMs = DefaultTimeoutMs);
// Has the window and its controls painted in full now (before a screenshot).
bool PaintNow(HWND window);
// The window that has the keyboard focus in window's thread (null: none).
HWND FocusedWindow(HWND window);
// Clicks a button of the window's title bar for real (HTCLOSE, HTMINBUTTON,
// HTMAXBUTTON), found by asking the window what lies under its caption.
bool ClickTitleBarButton(HWND window, int hitCode);
bool IsMinimized(HWND window);
bool IsShown(HWND window);
RECT WindowRect(HWND window);
RECT ClientRectOnScreen(HWND window);

// ---- Message boxes ---------------------------------------------------------

struct MessageBoxInfo {
    HWND window;
    HWND owner;
    std::string caption;
    std::string text;
    std::vector<int> buttons;   // ids of the visible buttons, in id order
    bool hasIcon;
};

// A message box of pid with the caption (any caption when null).
HWND WaitForMessageBox(DWORD pid, const char* caption, int timeoutMs = DefaultTimeoutMs);
MessageBoxInfo ReadMessageBox(HWND box);
// Answers a message box (IDOK, IDYES, IDNO...) and waits until it is gone.
bool AnswerMessageBox(HWND box, int buttonId);

// ---- Menus -----------------------------------------------------------------

// GetMenuState of the command in the window's menu bar; -1 when unreadable.
int MenuItemState(HWND window, int commandId);
bool MenuItemChecked(HWND window, int commandId);
bool MenuItemGrayed(HWND window, int commandId);
// An open popup menu ("#32768") of pid, such as a context menu; the wait
// returns it once it is shown. GetMenuState of one of its items; -1 when
// unreadable.
HWND FindPopupMenu(DWORD pid);
HWND WaitForPopupMenu(DWORD pid, int timeoutMs = DefaultTimeoutMs);
bool PopupMenuOpen(DWORD pid);
int PopupMenuItemState(HWND popup, int commandId);
struct PopupMenuItem {
    std::string text;
    UINT id;      // 0 for a separator
    bool grayed;
};
// The items of the open popup menu, read inside its process.
bool ReadPopupMenu(HWND popup, std::vector<PopupMenuItem>* items);

// ---- The list view of another process -------------------------------------

int ListRowCount(HWND list);
bool ListRowSelected(HWND list, int row);
int ListSelectedCount(HWND list);
// The row with the focus rectangle, or -1.
int ListFocusedRow(HWND list);
// The one selected row; -1 when none or several are selected.
int ListOnlySelectedRow(HWND list);
std::string ListCellText(HWND list, int row, int column);
bool ListRowData(HWND list, int row, LPARAM* data);
bool SetListRowSelected(HWND list, int row, bool selected);
// Row bounds in the list's client coordinates.
bool ListRowRect(HWND list, int row, RECT* rect);
// The whole row is in the visible part of the list, below the header.
bool ListRowInView(HWND list, int row);
int ListColumnWidth(HWND list, int column);
bool SetListColumnWidth(HWND list, int column, int width);
HWND ListHeader(HWND list);
// The header item's HDI_FORMAT flags (HDF_SORTUP...); -1 when unreadable.
int ListHeaderFormat(HWND list, int column);
// Header item bounds in the header's client coordinates.
bool ListHeaderItemRect(HWND list, int column, RECT* rect);

typedef std::vector<std::string> Row;   // the cells of one row
std::vector<Row> ListRows(HWND list, int columns = 3);

// Clicks a column header at its centre with real mouse input; returns once
// the header has taken the mouse at the press and let it go at the release.
bool ClickListHeader(HWND list, int column);
// Real mouse input on a row, in its first column; with ctrl held for
// several. Returns once the whole selection shows it: the row alone
// selected, or with ctrl the row's selection turned over and the others as
// they were. A Ctrl+click the program saw without Ctrl is undone (the
// selection put back) and made again, and says so on standard error.
bool ClickListRow(HWND list, int row, bool ctrl = false);
bool DoubleClickListRow(HWND list, int row);
// A right-click on a row, in its first column (no wait for its effect).
bool RightClickListRow(HWND list, int row);
// Clicks the empty area below the last row, which clears the selection.
bool ClickBelowRows(HWND list);
// Double-clicks the empty area below the last row.
bool DoubleClickBelowRows(HWND list);

// ---- Real input ------------------------------------------------------------

// Makes window the foreground window and waits until it is.
bool BringToForeground(HWND window, int timeoutMs = DefaultTimeoutMs);
// Presses a key with modifiers (VK_CONTROL, VK_MENU, VK_SHIFT) held; the
// key goes only once the modifiers are seen held and stay so.
bool PressKey(WORD vk, WORD modifier1 = 0, WORD modifier2 = 0);
// Types the text with Unicode key events into the focused control.
// Typed input is handled after messages posted later: wait for its effect
// before posting anything (TypeIntoControl does).
bool TypeText(const std::string& text);
// Focuses the control (selecting what it holds), types text over it and
// waits until the control holds exactly text.
bool TypeIntoControl(HWND dialog, int controlId, const std::string& text);
bool MouseClickAt(int screenX, int screenY, int clicks = 1, bool ctrl = false);
// Presses the left button at one point of window and, once the window has
// taken the mouse, moves to another point in steps (screen coordinates),
// holding the button; ReleaseMouse lets go. A caller that can see the drag's
// effect waits for it before letting go.
bool PressMouseAndMove(HWND window, int fromX, int fromY, int toX, int toY);
bool ReleaseMouse();
// Both at once.
bool DragMouse(HWND window, int fromX, int fromY, int toX, int toY);
// Waits until the window's thread holds no mouse capture and runs no move or
// size loop: a drag whose effect has been seen is then over.
bool WaitForMouseReleased(HWND window, int timeoutMs = DefaultTimeoutMs);
// Finds a point of the window (screen coordinates) that hit-tests as hitCode
// (HTCAPTION, HTBOTTOMRIGHT...), searching its frame.
bool FindHitPoint(HWND window, int hitCode, POINT* point);
// The primary display's work area.
RECT WorkArea();
// The clipboard as another program sees it: every format in order with its
// bytes (as GlobalSize gives them), registered formats by name, CF_TEXT as
// "CF_TEXT", others as "#id".
struct ClipboardFormat {
    UINT id;
    std::string name;
    std::string data;
};
struct ClipboardContents {
    DWORD sequence;   // GetClipboardSequenceNumber before reading
    std::vector<ClipboardFormat> formats;
    const ClipboardFormat* Find(const std::string& name) const;
    std::string Text() const;   // CF_TEXT up to its terminator, "" when absent
};
bool ReadClipboard(ClipboardContents* contents);
// No format at all on the clipboard.
bool ClipboardEmpty();
bool EmptyTheClipboard();
// Puts text on the clipboard (as CF_TEXT).
bool SetClipboardText(const std::string& text);

// ---- Registry --------------------------------------------------------------

extern const char SettingsKeyPath[];   // Software\Nimbrook\Nimbrook Hushcabinet\1.x

// Removes the settings key from both hives.
void DeleteSettingsKey();
bool ReadSettingNumber(HKEY hive, const char* name, int32_t* value, DWORD* type = NULL);
bool ReadSettingString(HKEY hive, const char* name, std::string* value);
bool WriteSettingNumber(HKEY hive, const char* name, int32_t value, DWORD type = REG_NONE);
bool WriteSettingString(HKEY hive, const char* name, const std::string& value);

// The display resolution Wine gives programs started from now on
// (HKCU\Control Panel\Desktop, "LogPixels"); deleting it means 96.
bool ReadLogPixels(int* dpi);
bool WriteLogPixels(int dpi);
bool DeleteLogPixels();

// ---- Shell -----------------------------------------------------------------

// The current user's Startup folder.
std::string StartupFolder();
// The target path (and, when asked, the arguments) of a shell link file,
// read through IShellLinkA.
bool ReadShortcutTarget(const std::string& linkPath, std::string* target,
                        std::string* arguments = NULL);
bool CreateShortcut(const std::string& linkPath, const std::string& target,
                    const std::string& arguments = std::string());

// ---- Screenshots -----------------------------------------------------------

// Writes the whole virtual screen as a 24-bit BMP file.
bool SaveScreenshot(const std::string& bmpPath);
