// The top-level windows of another process: finding and waiting for them,
// their controls' texts and buttons, message boxes, the menu bar and popup
// menus; and screenshots of the whole screen.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "tests/e2e/driver_wait.h"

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
// The same as UTF-16, as the control holds it (characters the ANSI code
// page lacks included).
std::wstring WideWindowText(HWND window);
std::wstring WideControlText(HWND dialog, int controlId);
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
// The primary display's work area.
RECT WorkArea();

// ---- Message boxes ---------------------------------------------------------

// Which of the system's message icons a message box shows, as seen on the
// screen (another process's icon handle cannot be drawn here).
enum BoxIcon { BoxIconUnknown, BoxIconInformation, BoxIconError, BoxIconWarning, BoxIconQuestion };

struct MessageBoxInfo {
    HWND window;
    HWND owner;
    std::string caption;
    std::string text;
    std::vector<int> buttons;   // ids of the visible buttons, in id order
    bool hasIcon;
    HWND iconControl;           // the static that shows the icon; null when none
};

// A message box of pid with the caption (any caption when null).
HWND WaitForMessageBox(DWORD pid, const char* caption, int timeoutMs = DefaultTimeoutMs);
MessageBoxInfo ReadMessageBox(HWND box);
// The icon of a message box in front, told by comparing what its icon control
// shows with the system's icons drawn here.
BoxIcon ReadMessageBoxIcon(const MessageBoxInfo& info);
const char* BoxIconName(BoxIcon icon);
// Answers a message box (IDOK, IDYES, IDNO...) and waits until it is gone.
bool AnswerMessageBox(HWND box, int buttonId);

// ---- Menus -----------------------------------------------------------------

// GetMenuState of the command in the window's menu bar; -1 when unreadable.
int MenuItemState(HWND window, int commandId);
bool MenuItemChecked(HWND window, int commandId);
bool MenuItemGrayed(HWND window, int commandId);
// The label of the command's item in the window's menu bar, key hint
// included, and its state (as MenuItemState) when state is not null; false
// when there is no such item.
bool MenuItemText(HWND window, int commandId, std::string* text, int* state = NULL);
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

// ---- Screenshots -----------------------------------------------------------

// Writes the whole virtual screen as a 24-bit BMP file.
bool SaveScreenshot(const std::string& bmpPath);
