/*
 * Finds another process's windows by process id, class and caption, then reads and works them
 * through messages. Messages that need an answer are sent with a timeout, while button presses and
 * commands are posted, so the caller has to wait for their effect with one of the polling
 * functions. Menus take a longer path: a probe library is loaded into the other process, a request
 * is copied there, a remote thread fills it in, and it is copied back. Message box icons and
 * screenshots come from screen pixels, so they depend on what is visible at that moment.
 */
#include "tests/e2e/driver_windows.h"

#include <limits.h>
#include <string.h>
#include <tlhelp32.h>

#include <vector>

#include "tests/e2e/driver_input.h"
#include "tests/e2e/driver_internal.h"
#include "tests/e2e/driver_system.h"
#include "tests/e2e/menuprobe.h"

// A sent message that the program does not answer within this time counts
// as failed; a hung program then fails the test instead of blocking it.
static const UINT SendTimeoutMs = 5000;

// Writes to result only when the program answered, so after a false return the caller's variable
// keeps its initial value. The unsigned answer is cast to the signed LRESULT, so a reply of -1 is
// seen as negative.
bool SendWithTimeout(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, SendTimeoutMs, &answer)) return false;
    if (result) *result = (LRESULT)answer;
    return true;
}

// A send that failed and a real answer of 0 both come back as 0. This suits a message whose 0
// already means "nothing there", such as STM_GETICON in ReadMessageBox.
LRESULT SendOrZero(HWND window, UINT message, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    return SendWithTimeout(window, message, w, l, &result) ? result : 0;
}

// ---- Windows ---------------------------------------------------------------

DWORD WindowProcessId(HWND window) {
    // Starts at 0, so a call that fails without filling it in does not return a stray value that
    // might match a real process.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

HWND FindTopWindow(DWORD pid, const char* className, const char* caption) {
    HWND window = NULL;
    // FindWindowExA resumes behind the window passed as its second argument, so the loop walks on
    // past windows of other processes with the same class and caption. A null class or caption
    // matches any.
    while ((window = FindWindowExA(NULL, window, className, caption)) != NULL) {
        if (WindowProcessId(window) == pid) return window;
    }
    return NULL;
}

HWND WaitForTopWindow(DWORD pid, const char* className, const char* caption, int timeoutMs) {
    HWND found = NULL;
    // The lambda stores the result of every try, so after a timeout found holds the null of the
    // last failed lookup and the wait's own result is not needed.
    WaitFor([&] { return (found = FindTopWindow(pid, className, caption)) != NULL; }, timeoutMs);
    return found;
}

HWND FindDialog(DWORD pid, const char* caption) {
    return FindTopWindow(pid, "#32770", caption);
}

HWND WaitForDialog(DWORD pid, const char* caption, int timeoutMs) {
    // A dialog is shown once its controls exist and WM_INITDIALOG has run.
    HWND found = NULL;
    WaitFor([&] {
        found = FindDialog(pid, caption);
        return found && IsWindowVisible(found);
    }, timeoutMs);
    // Checked again because found may hold a dialog that exists but was still hidden when the time
    // ran out; the caller then gets null.
    return found && IsWindowVisible(found) ? found : NULL;
}

// EnumChildWindows callback; param points to the caller's bool. Hidden children are passed over,
// since they may keep an update region that is not painted while they are hidden. FALSE ends the
// enumeration at the first child still waiting for paint.
static BOOL CALLBACK FindUnpainted(HWND child, LPARAM param) {
    if (!IsWindowVisible(child) || !GetUpdateRect(child, NULL, FALSE)) return TRUE;
    *(bool*)param = true;
    return FALSE;
}

bool WaitForPainted(HWND window, int timeoutMs) {
    return WaitFor([&] {
        // A destroyed window counts as not painted, so the wait fails instead of reporting success
        // for a window that is gone.
        if (!IsWindow(window)) return false;
        if (GetUpdateRect(window, NULL, FALSE)) return false;
        // Set afresh on each poll: the callback only ever turns it to true, so a value kept from
        // an earlier poll would never clear.
        bool unpainted = false;
        EnumChildWindows(window, FindUnpainted, (LPARAM)&unpainted);
        return !unpainted;
    }, timeoutMs);
}

bool WaitForWindowGone(HWND window, int timeoutMs) {
    return WaitFor([&] { return !IsWindow(window); }, timeoutMs);
}

// Filter and result of one EnumWindows pass, together because the callback receives a single
// LPARAM. A null className accepts any class. It can live on the caller's stack, since EnumWindows
// returns after the last callback.
struct WindowSearch {
    DWORD pid;
    const char* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

// Returns TRUE for rejected windows too, because FALSE would end the enumeration before the
// remaining windows were seen.
static BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    if (WindowProcessId(window) != search->pid) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (search->className) {
        // GetClassNameA cuts a longer name to 63 characters plus the terminator, so a class with a
        // longer name does not match here.
        char name[64];
        if (!GetClassNameA(window, name, sizeof name) || strcmp(name, search->className)) return TRUE;
    }
    search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> DialogsOf(DWORD pid) {
    WindowSearch search = {pid, "#32770", false, {}};
    EnumWindows(CollectWindow, (LPARAM)&search);
    return search.found;
}

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    WindowSearch search = {pid, NULL, true, {}};
    EnumWindows(CollectWindow, (LPARAM)&search);
    return search.found;
}

std::vector<HWND> TopWindowsOfClass(const char* className) {
    std::vector<HWND> found;
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, className, NULL)) != NULL) found.push_back(window);
    return found;
}

// Asks for the length first and then for the text. A null window, a send that timed out and a text
// that is really empty all give an empty string, so a caller that must tell them apart needs
// another check.
std::string WindowText(HWND window) {
    LRESULT length = 0;
    if (!window || !SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length) || length < 0)
        return std::string();
    // Room for the terminator and one spare character: a length of 3 gives a buffer of 5. If the
    // text grows between the two messages, it is cut to the buffer size passed with WM_GETTEXT.
    std::vector<char> buffer(length + 2, '\0');
    LRESULT copied = 0;
    if (!SendWithTimeout(window, WM_GETTEXT, buffer.size(), (LPARAM)buffer.data(), &copied))
        return std::string();
    // The answer to WM_GETTEXT counts the characters copied without the terminator, so the string
    // is built from that count.
    return std::string(buffer.data(), copied > 0 ? (size_t)copied : 0);
}

std::string ControlText(HWND dialog, int controlId) {
    return WindowText(GetDlgItem(dialog, controlId));
}

// Sends through the W function directly: SendWithTimeout uses the A version, for which the system
// converts the text to the ANSI code page and loses characters that it lacks.
std::wstring WideWindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!window || !SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, SendTimeoutMs, &length))
        return std::wstring();
    std::vector<wchar_t> buffer(length + 2, L'\0');
    DWORD_PTR copied = 0;
    // WM_GETTEXT takes the buffer size in characters, so this is the number of wchar_t elements
    // and not of bytes.
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), (LPARAM)buffer.data(), SMTO_NORMAL,
                             SendTimeoutMs, &copied))
        return std::wstring();
    return std::wstring(buffer.data(), copied);
}

std::wstring WideControlText(HWND dialog, int controlId) {
    return WideWindowText(GetDlgItem(dialog, controlId));
}

// False when the control is missing, does not answer in time or refuses the text. The message is
// sent, not posted, so the control already holds the text on return. An edit control's typing
// limit does not apply to WM_SETTEXT.
bool SetControlText(HWND dialog, int controlId, const std::string& text) {
    HWND control = GetDlgItem(dialog, controlId);
    LRESULT result = 0;
    return control && SendWithTimeout(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), &result) &&
           result;
}

// A missing control reads as empty text, so waiting for "" succeeds at once when the id does not
// exist.
bool WaitForControlText(HWND dialog, int controlId, const std::string& text, int timeoutMs) {
    return WaitFor([&] { return ControlText(dialog, controlId) == text; }, timeoutMs);
}

bool ControlEnabled(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    return control && IsWindowEnabled(control);
}

// A button pressed in a dialog that is not yet active loses the press: the
// activation moves the focus back to the dialog's control, which ends the
// button's capture between its button-down and button-up.
bool WaitUntilActive(HWND window) {
    // Read once before polling, since a window belongs to the thread that created it for its whole
    // life.
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    return WaitFor([&] {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        // GetActiveWindow would see only the calling thread's own windows; GetGUIThreadInfo
        // reports the active window of the other process's thread.
        if (GetGUIThreadInfo(thread, &info) && info.hwndActive == window) return true;
        // Asked again on each poll, because Windows may refuse a change of the foreground window.
        // The next poll then checks whether it took effect.
        SetForegroundWindow(window);
        return false;
    }, 5000);
}

bool ClickButton(HWND dialog, int controlId) {
    HWND button = GetDlgItem(dialog, controlId);
    if (!button) return false;
    // The active window is a top-level one, so for a dialog nested in another window the wait is
    // for its root. The result is not used: the press is posted even when activation was not
    // confirmed in time.
    WaitUntilActive(GetAncestor(dialog, GA_ROOT));
    return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

// True means only that the message was queued. It goes straight to the window procedure without
// consulting the menu, so the command arrives even when its item is grayed.
bool PostCommand(HWND window, int commandId) {
    return PostMessageA(window, WM_COMMAND, MAKEWPARAM(commandId, 0), 0) != 0;
}

bool PaintNow(HWND window) {
    if (!RedrawWindow(window, NULL, NULL,
                      RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW))
        return false;
    // The paint messages were sent; this returns once they are handled.
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing, but its answer shows that the window's thread is handling messages
    // again. SMTO_ABORTIFHUNG gives up early on a program the system considers hung.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

HWND FocusedWindow(HWND window) {
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    // GetGUIThreadInfo fails unless the size is filled in before the call.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return NULL;
    return info.hwndFocus;
}

bool WaitForFocus(HWND control, int timeoutMs) {
    DWORD thread = GetWindowThreadProcessId(control, NULL);
    return WaitFor([&] {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
    }, timeoutMs);
}

bool FocusControl(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    // With TRUE as the last parameter, WM_NEXTDLGCTL takes the control's handle in wParam. The
    // dialog then moves the focus itself and keeps its default button in step, which a bare
    // SetFocus does not do; SetFocus also cannot normally reach another process's window.
    if (!control || !PostMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)control, TRUE)) return false;
    // The focus moves when the program handles the message.
    return WaitForFocus(control, 3000);
}

bool ClickTitleBarButton(HWND window, int hitCode) {
    RECT rect = WindowRect(window);
    // A generous lower edge for the scan. Points that already lie in the menu or client area give
    // other hit codes and are skipped.
    int captionBottom = rect.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    // The button's extent: the points of the right half of the caption area
    // that hit-test as the button.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    // Every point costs a round trip to the program, so the scan goes in steps of 2 pixels each
    // way and asks about a quarter of the points. It starts at right - 1 because a RECT's right
    // edge lies just outside the window.
    for (int y = rect.top; y < captionBottom; y += 2) {
        for (int x = rect.right - 1; x > (rect.left + rect.right) / 2; x -= 2) {
            LRESULT hit = 0;
            if (!SendWithTimeout(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), &hit)) return false;
            if (hit != hitCode) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    }
    // Still INT_MAX and INT_MIN when no point answered with hitCode. A single hit makes left equal
    // to right and is enough to go on.
    if (left > right) return false;
    // The hit tests were sent to the window itself and work even when it is covered, but a real
    // click lands on whatever is in front at that point.
    if (!BringToForeground(GetAncestor(window, GA_ROOT))) return false;
    // Clicks the middle of the extent: hits from x 902 to 944 and y 4 to 28 give the point (923,
    // 16).
    return MouseClickAt((left + right) / 2, (top + bottom) / 2);
}

bool IsMinimized(HWND window) { return IsIconic(window) != 0; }
bool IsShown(HWND window) { return IsWindowVisible(window) != 0; }

RECT WindowRect(HWND window) {
    // Zeroed first, so a failed call gives an empty rectangle and not stray values.
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRectOnScreen(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetClientRect(window, &rect);
    // GetClientRect counts from the client area's own corner, so both corners are moved to screen
    // coordinates. A 300 by 200 client area that starts at (50, 80) becomes {50, 80, 350, 280}.
    POINT topLeft = {rect.left, rect.top}, bottomRight = {rect.right, rect.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    RECT out = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return out;
}

RECT WorkArea() {
    RECT area = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// ---- Message boxes ---------------------------------------------------------

// A message box is a dialog whose text sits in the static control 0xFFFF.
// A message box has its text in static 0xFFFF and nothing to type into;
// the second test tells it from a dialog whose labels carry that id too.
static bool IsMessageBox(HWND dialog) {
    if (GetDlgItem(dialog, 0xFFFF) == NULL) return false;
    // FindWindowExA looks at direct children only, so an edit control nested deeper would not
    // count here.
    return FindWindowExA(dialog, NULL, "Edit", NULL) == NULL;
}

// Walks through all dialogs with the caption instead of taking the first one from FindTopWindow,
// since another dialog of the same process may share the caption and stand before the box. found
// is set only on a full match, so a timeout returns null.
HWND WaitForMessageBox(DWORD pid, const char* caption, int timeoutMs) {
    HWND found = NULL;
    WaitFor([&] {
        HWND window = NULL;
        while ((window = FindWindowExA(NULL, window, "#32770", caption)) != NULL) {
            if (WindowProcessId(window) == pid && IsMessageBox(window) && IsWindowVisible(window)) {
                found = window;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

MessageBoxInfo ReadMessageBox(HWND box) {
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.caption = WindowText(box);
    info.text = WindowText(GetDlgItem(box, 0xFFFF));
    // The standard button ids run from IDOK (1) to IDCONTINUE (11), so a Yes/No box gives {6, 7}.
    // Ids with no button, or with a hidden one, are left out.
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button)) info.buttons.push_back(id);
    }
    // The icon is a static control of its own beside the text.
    info.hasIcon = false;
    info.iconControl = NULL;
    // Looks for a visible static, other than the text, that answers STM_GETICON with a handle. The
    // handle serves only as proof that there is an icon; ReadMessageBoxIcon works from the
    // control's place on the screen.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32];
        if (GetClassNameA(child, name, sizeof name) && !_stricmp(name, "Static") &&
            GetDlgCtrlID(child) != 0xFFFF && IsWindowVisible(child) &&
            SendOrZero(child, STM_GETICON, 0, 0) != 0) {
            info.hasIcon = true;
            info.iconControl = child;
        }
    }
    return info;
}

// The pixels of a square of the given size: from the screen at (x, y) when
// icon is null, else the icon drawn over the colour background.
static std::vector<DWORD> SquarePixels(int size, int x, int y, HICON icon, DWORD background) {
    std::vector<DWORD> pixels;
    HDC screen = GetDC(NULL);
    if (!screen) return pixels;
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    // A negative height makes the rows run from top to bottom, so the pixel at (px, py) is element
    // py * size + px and element 0 is the top left corner.
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        bool drawn;
        if (icon) {
            DWORD* p = (DWORD*)bits;
            // Written straight into the bitmap's memory before the icon is drawn, so the icon's
            // see-through parts keep this colour.
            for (int i = 0; i < size * size; ++i) p[i] = background;
            drawn = DrawIconEx(dc, 0, 0, icon, size, size, 0, NULL, DI_NORMAL) != 0;
        } else {
            drawn = BitBlt(dc, 0, 0, size, size, screen, x, y, SRCCOPY) != 0;
        }
        // GDI may hold drawing calls back in a batch; they must be finished before the bitmap's
        // memory is read directly.
        GdiFlush();
        if (drawn) pixels.assign((DWORD*)bits, (DWORD*)bits + size * size);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    if (dc) DeleteDC(dc);
    ReleaseDC(NULL, screen);
    // Drops the top byte, which is not part of the colour and may differ between a screen copy and
    // a drawn icon: 0xFF0078D7 and 0x000078D7 then compare as equal.
    for (DWORD& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

BoxIcon ReadMessageBoxIcon(const MessageBoxInfo& info) {
    if (!info.iconControl) return BoxIconUnknown;
    RECT rect;
    if (!GetWindowRect(info.iconControl, &rect)) return BoxIconUnknown;
    const int size = GetSystemMetrics(SM_CXICON);
    // The corner of an icon is see-through: it shows the box's background.
    std::vector<DWORD> shown = SquarePixels(size, rect.left, rect.top, NULL, 0);
    if (shown.empty()) return BoxIconUnknown;
    const struct { BoxIcon kind; LPCSTR id; } icons[] = {
        {BoxIconInformation, IDI_INFORMATION}, {BoxIconError, IDI_ERROR},
        {BoxIconWarning, IDI_WARNING}, {BoxIconQuestion, IDI_QUESTION},
    };
    BoxIcon best = BoxIconUnknown;
    size_t bestSame = 0;
    for (const auto& candidate : icons) {
        // Each system icon is drawn over the box's own background, taken from the top left pixel
        // on the screen, so the see-through parts match as well.
        std::vector<DWORD> drawn =
            SquarePixels(size, 0, 0, LoadIconA(NULL, candidate.id), shown[0]);
        // The sizes differ when drawing the candidate failed and gave an empty vector.
        if (drawn.size() != shown.size()) continue;
        size_t same = 0;
        // Adds 1 for each equal pixel. At 32 by 32 there are 1024 pixels, and the nine-tenths test
        // at the end needs 922 of them: 9220 reaches 9216, while 9210 does not.
        for (size_t i = 0; i < shown.size(); ++i) same += drawn[i] == shown[i];
        if (same > bestSame) {
            bestSame = same;
            best = candidate.kind;
        }
    }
    // Nearly every pixel alike, or the box was covered or drew something else.
    return bestSame * 10 >= shown.size() * 9 ? best : BoxIconUnknown;
}

const char* BoxIconName(BoxIcon icon) {
    switch (icon) {
    case BoxIconInformation: return "information";
    case BoxIconError: return "error";
    case BoxIconWarning: return "warning";
    case BoxIconQuestion: return "question";
    default: return "unknown";
    }
}

// Fails at once, without waiting, when the box has no button with this id.
bool AnswerMessageBox(HWND box, int buttonId) {
    return ClickButton(box, buttonId) && WaitForWindowGone(box);
}

// ---- Menus -----------------------------------------------------------------

// GetMenuState cannot read another process's menu under Wine, so the probe
// library is loaded into the program and asked from a thread started there.
static std::string ThisDirectory() {
    char path[MAX_PATH];
    // With a null module this is the path of the running test program, beside which RunMenuProbe
    // expects the probe library. "C:\t\e2e.exe" gives "C:\t"; a path without a separator gives
    // ".".
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string dir(path, length);
    size_t cut = dir.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
}

// The base address of a module of the process, found by its file name.
static char* RemoteModuleBase(DWORD pid, const char* moduleName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return NULL;
    char* base = NULL;
    MODULEENTRY32 module;
    // Module32First fails unless the structure's size is set beforehand.
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        // Compared without regard to case, as Windows treats module file names. The loop breaks
        // instead of returning so that the snapshot is still closed.
        if (!_stricmp(module.szModule, moduleName)) {
            base = (char*)module.modBaseAddr;
            break;
        }
    }
    CloseHandle(snapshot);
    return base;
}

// Runs function (an address in the process) with the argument there.
static bool RunRemoteThread(HANDLE process, void* function, void* argument) {
    HANDLE thread = CreateRemoteThread(process, NULL, 0, (LPTHREAD_START_ROUTINE)function,
                                       argument, 0, NULL);
    if (!thread) return false;
    // True means the thread ended in time, not that its function succeeded: the exit code is not
    // read. Closing the handle does not stop a thread that is still running.
    bool done = WaitForSingleObject(thread, SendTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}

// The address in process pid of a function of a module, given that the same
// module is loaded here too: the offset from the module's base is the same.
static char* RemoteFunction(DWORD pid, HMODULE localModule, const char* moduleName,
                            const char* functionName) {
    char* local = (char*)GetProcAddress(localModule, functionName);
    char* remoteBase = RemoteModuleBase(pid, moduleName);
    if (!local || !remoteBase) return NULL;
    // With the module at 0x10000000 here, the function at 0x10001200 and the remote base at
    // 0x6A000000, the result is 0x6A001200.
    return remoteBase + (local - (char*)localModule);
}

// LoadLibraryA takes one pointer, so it can serve as a thread's start function, but its path must
// lie in the other process's memory. The library is not unloaded afterwards, so later calls find
// it and return at once.
static bool LoadMenuProbeInto(DWORD pid, HANDLE process, const std::string& probePath) {
    if (RemoteModuleBase(pid, MenuProbeLibraryName)) return true;
    char* loadLibrary = RemoteFunction(pid, GetModuleHandleA("kernel32.dll"), "kernel32.dll",
                                       "LoadLibraryA");
    if (!loadLibrary) return false;
    void* remotePath = VirtualAllocEx(process, NULL, probePath.size() + 1,
                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remotePath) return false;
    SIZE_T written = 0;
    // The extra byte carries the string's terminator across.
    bool ok = WriteProcessMemory(process, remotePath, probePath.c_str(), probePath.size() + 1,
                                 &written) &&
              RunRemoteThread(process, loadLibrary, remotePath);
    VirtualFreeEx(process, remotePath, 0, MEM_RELEASE);
    // The finished thread does not tell whether the library loaded, so the module list is asked
    // again.
    return ok && RemoteModuleBase(pid, MenuProbeLibraryName) != NULL;
}

// Runs a function of the menu probe inside process pid on a copy of the
// request placed there, and reads the request back.
static bool RunMenuProbe(DWORD pid, const char* functionName, void* request, SIZE_T size) {
    std::string probePath = JoinPath(ThisDirectory(), MenuProbeLibraryName);
    // Kept loaded between calls, because RemoteFunction needs a local copy to work out offsets.
    // After a failed load the handle stays null and the next call tries again.
    static HMODULE localProbe = NULL;
    if (!localProbe) localProbe = LoadLibraryA(probePath.c_str());
    if (!localProbe) return false;
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                 FALSE, pid);
    if (!process) return false;
    char* function = NULL;
    if (LoadMenuProbeInto(pid, process, probePath))
        function = RemoteFunction(pid, localProbe, MenuProbeLibraryName, functionName);
    void* remote = function ? VirtualAllocEx(process, NULL, size, MEM_COMMIT | MEM_RESERVE,
                                             PAGE_READWRITE)
                            : NULL;
    SIZE_T moved = 0;
    // Write, run and read back in this order, each only if the step before succeeded. The request
    // is copied byte by byte, so it must carry its data within itself: a pointer to this process's
    // memory would mean nothing there. The caller should use it only when this returns true.
    bool ok = remote && WriteProcessMemory(process, remote, request, size, &moved) &&
              RunRemoteThread(process, function, remote) &&
              ReadProcessMemory(process, remote, request, size, &moved);
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

// The state of the item with commandId in menu, or in the window's own menu
// when menu is null; -1 when there is none.
static int ProbeMenuItemState(HWND window, HMENU menu, int commandId) {
    // The state starts as -1, and -1 after the run is taken as "no such item".
    MenuProbeRequest request = {window, menu, (UINT)commandId, (UINT)-1, {}};
    if (!RunMenuProbe(WindowProcessId(window), MenuProbeFunctionName, &request, sizeof request))
        return -1;
    return request.state == (UINT)-1 ? -1 : (int)request.state;
}

int MenuItemState(HWND window, int commandId) {
    return ProbeMenuItemState(window, NULL, commandId);
}

bool MenuItemText(HWND window, int commandId, std::string* text, int* state) {
    // Runs the same probe as ProbeMenuItemState but keeps the label too. On failure neither text
    // nor state is written.
    MenuProbeRequest request = {window, NULL, (UINT)commandId, (UINT)-1, {}};
    if (!RunMenuProbe(WindowProcessId(window), MenuProbeFunctionName, &request, sizeof request) ||
        request.state == (UINT)-1)
        return false;
    // Forces an end to the label, so the copy into the string cannot run past the array.
    request.text[sizeof request.text - 1] = '\0';
    *text = request.text;
    if (state) *state = (int)request.state;
    return true;
}

HWND FindPopupMenu(DWORD pid) {
    for (HWND window : VisibleWindowsOf(pid)) {
        // Zeroed, so a window whose class name cannot be read compares as an empty name and is
        // passed over.
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        if (!strcmp(name, "#32768")) return window;
    }
    return NULL;
}

HWND WaitForPopupMenu(DWORD pid, int timeoutMs) {
    HWND popup = NULL;
    WaitFor([&] { return (popup = FindPopupMenu(pid)) != NULL; }, timeoutMs);
    return popup;
}

int PopupMenuItemState(HWND popup, int commandId) {
    LRESULT menu = 0;
    // MN_GETHMENU asks the popup's window for the handle of the menu it shows. The handle goes
    // back to the probe, which uses it inside the process that owns the menu.
    if (!SendWithTimeout(popup, MN_GETHMENU, 0, 0, &menu) || !menu) return -1;
    return ProbeMenuItemState(popup, (HMENU)menu, commandId);
}

bool MenuItemChecked(HWND window, int commandId) {
    int state = MenuItemState(window, commandId);
    // -1 has to be ruled out first: all its bits are set, so an unreadable item would otherwise
    // count as checked.
    return state != -1 && (state & MF_CHECKED);
}

bool MenuItemGrayed(HWND window, int commandId) {
    int state = MenuItemState(window, commandId);
    // An unreadable item gives false here too, so false alone does not prove that the item is
    // enabled.
    return state != -1 && (state & MF_GRAYED);
}

bool PopupMenuOpen(DWORD pid) {
    return FindPopupMenu(pid) != NULL;
}

bool ReadPopupMenu(HWND popup, std::vector<PopupMenuItem>* items) {
    PopupProbeRequest request;
    memset(&request, 0, sizeof request);
    request.popup = popup;
    // A negative count is the probe's sign of failure. items is cleared only after this check, so
    // on a false return it keeps its old contents.
    if (!RunMenuProbe(WindowProcessId(popup), PopupProbeFunctionName, &request, sizeof request) ||
        request.count < 0)
        return false;
    items->clear();
    for (int i = 0; i < request.count; ++i) {
        PopupMenuItem item;
        item.text = request.texts[i];
        item.id = request.ids[i];
        item.grayed = (request.states[i] & MF_GRAYED) != 0;
        items->push_back(item);
    }
    return true;
}

// ---- Screenshots -----------------------------------------------------------

bool SaveScreenshot(const std::string& bmpPath) {
    // The virtual screen spans all monitors and may start at negative coordinates: a monitor 1920
    // pixels wide to the left of the primary one gives left = -1920. That is why BitBlt gets left
    // and top and not 0, 0.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(NULL);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    bool ok = false;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT brings layered windows into the copy as well.
        ok = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT) != 0;
        // GetDIBits below requires that the bitmap is not selected into a device context.
        SelectObject(memory, old);
    }
    std::string pixels;
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;   // bottom-up, as BMP files store it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of 4 bytes: a width of 1366 needs 4098 bytes and gets
    // 4100, while 1920 needs 5760 and stays there.
    int stride = ((width * 3) + 3) & ~3;
    header.biSizeImage = stride * height;
    if (ok) {
        pixels.resize(header.biSizeImage);
        // Returns the number of rows copied, so fewer than height counts as failure. A 24-bit
        // image has no colour table, which is why the bare header can stand in for a BITMAPINFO.
        ok = GetDIBits(memory, bitmap, 0, height, &pixels[0], (BITMAPINFO*)&header,
                       DIB_RGB_COLORS) == height;
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(NULL, screen);
    if (!ok) return false;
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof file);
    // Stored low byte first, this puts the letters BM at the start of the file.
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::string bytes((const char*)&file, sizeof file);
    bytes.append((const char*)&header, sizeof header);
    bytes += pixels;
    size_t cut = bmpPath.find_last_of("\\/");
    // A bare file name has no directory to create. The result is not looked at here; a directory
    // that is still missing shows up as a failed write.
    if (cut != std::string::npos) MakeDirectories(bmpPath.substr(0, cut));
    return WriteWholeFile(bmpPath, bytes);
}
