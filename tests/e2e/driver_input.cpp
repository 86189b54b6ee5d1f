#include "tests/e2e/driver_input.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "tests/e2e/driver_internal.h"
#include "tests/e2e/driver_windows.h"

// ---- Real input ------------------------------------------------------------

// The window system can hand the foreground back to an earlier window as it
// catches up with a change it has not yet seen (the driver's own window's
// focus events wait in its queue until it pumps them), the later the busier
// the machine. So the window counts as in front once it has stayed so
// through a few polls, the driver's messages pumped in between, and is put
// in front again whenever it was taken away.
bool BringToForeground(HWND window, int timeoutMs) {
    const int steadyPolls = 3;
    int polls = 0;
    return WaitFor([&] {
        if (GetForegroundWindow() != window) {
            polls = 0;
            SetForegroundWindow(window);
            return false;
        }
        return ++polls > steadyPolls;
    }, timeoutMs);
}

static bool IsExtendedKey(WORD vk) {
    switch (vk) {
    case VK_DELETE: case VK_INSERT: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

static INPUT KeyEvent(WORD vk, bool up) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

static bool KeyDown(WORD vk) {
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

static bool SendKeys(const std::vector<INPUT>& inputs) {
    if (inputs.empty()) return true;
    return SendInput((UINT)inputs.size(), (INPUT*)inputs.data(), sizeof(INPUT)) == inputs.size();
}

// Presses the modifiers and waits until they are seen held and stay so: the
// receiving program's window system can let them go again as it syncs its
// own keyboard state (on a focus change or the pointer entering a window),
// and a key or click sent then would arrive without them. Pressed again
// when that happens.
static bool HoldModifiers(const std::vector<WORD>& modifiers) {
    if (modifiers.empty()) return true;
    std::vector<INPUT> down;
    for (WORD modifier : modifiers) down.push_back(KeyEvent(modifier, false));
    auto allDown = [&] {
        for (WORD modifier : modifiers)
            if (!KeyDown(modifier)) return false;
        return true;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!SendKeys(down)) return false;
        if (!WaitFor(allDown, 2000)) continue;
        // Held through a few polls in a row, and the foreground program
        // idle in between, counts as held.
        HWND foreground = GetForegroundWindow();
        DWORD pid = 0;
        if (foreground) GetWindowThreadProcessId(foreground, &pid);
        HANDLE process = pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid) : NULL;
        bool held = true;
        for (int poll = 0; poll < 3 && held; ++poll) {
            if (process) WaitForInputIdle(process, 1000);
            Sleep(PollIntervalMs);
            held = allDown();
        }
        if (process) CloseHandle(process);
        if (held) return true;
        fprintf(stderr, "driver: a modifier key was let go before use; pressing it again\n");
    }
    return false;
}

static bool ReleaseModifiers(const std::vector<WORD>& modifiers) {
    std::vector<INPUT> up;
    for (size_t i = modifiers.size(); i-- > 0;) up.push_back(KeyEvent(modifiers[i], true));
    return SendKeys(up);
}

bool PressKey(WORD vk, WORD modifier1, WORD modifier2, WORD modifier3) {
    std::vector<WORD> modifiers;
    if (modifier1) modifiers.push_back(modifier1);
    if (modifier2) modifiers.push_back(modifier2);
    if (modifier3) modifiers.push_back(modifier3);
    if (!HoldModifiers(modifiers)) {
        ReleaseModifiers(modifiers);
        return false;
    }
    bool sent = SendKeys({KeyEvent(vk, false), KeyEvent(vk, true)});
    return ReleaseModifiers(modifiers) && sent;
}

bool SendKeyAndWait(WORD vk, bool up) {
    if (!SendKeys({KeyEvent(vk, up)})) return false;
    return WaitFor([&] { return KeyDown(vk) != up; }, 2000);
}

static std::vector<WORD> ModifierList(WORD modifier1, WORD modifier2) {
    std::vector<WORD> modifiers(1, modifier1);
    if (modifier2) modifiers.push_back(modifier2);
    return modifiers;
}

bool HoldModifierKeys(WORD modifier1, WORD modifier2) {
    return HoldModifiers(ModifierList(modifier1, modifier2));
}

bool ReleaseModifierKeys(WORD modifier1, WORD modifier2) {
    return ReleaseModifiers(ModifierList(modifier1, modifier2));
}

static bool TypeUnits(const std::wstring& units) {
    std::vector<INPUT> inputs;
    for (wchar_t c : units) {
        INPUT input;
        memset(&input, 0, sizeof input);
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = c;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    if (inputs.empty()) return true;
    return SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool TypeText(const std::string& text) {
    std::wstring units;
    for (unsigned char c : text) units += (wchar_t)c;
    return TypeUnits(units);
}

// Keys can go astray on a loaded machine (the focus still moving, a key
// lost), so a person's check is made: look at the field, and when it does
// not hold the text, select all of it and type again.
bool TypeIntoControl(HWND dialog, int controlId, const std::string& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!BringToForeground(GetAncestor(dialog, GA_ROOT)) || !FocusControl(dialog, controlId))
            continue;
        // Emptied first: a control that already held the text would pass the
        // wait below while the typed keys are still on their way.
        SendOrZero(GetDlgItem(dialog, controlId), EM_SETSEL, 0, -1);
        PressKey(VK_DELETE);   // the selection, all it held
        if (!WaitForControlText(dialog, controlId, "", 4000)) continue;
        TypeText(text);
        if (WaitForControlText(dialog, controlId, text, 4000)) return true;
    }
    return false;
}

bool TypeIntoControl(HWND dialog, int controlId, const std::wstring& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!BringToForeground(GetAncestor(dialog, GA_ROOT)) || !FocusControl(dialog, controlId))
            continue;
        SendOrZero(GetDlgItem(dialog, controlId), EM_SETSEL, 0, -1);
        PressKey(VK_DELETE);
        if (!WaitForControlText(dialog, controlId, "", 4000)) continue;
        TypeUnits(text);
        if (WaitFor([&] { return WideControlText(dialog, controlId) == text; }, 4000)) return true;
    }
    return false;
}

// The last click of the mouse, so that two separate clicks at one place are
// not taken for a double-click.
static POINT lastClickPoint = {-100000, -100000};
static DWORD lastClickTime = 0;

static bool WouldPairWithLastClick(POINT point) {
    return (int)(GetTickCount() - lastClickTime) <= (int)GetDoubleClickTime() + 50 &&
           abs(point.x - lastClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
           abs(point.y - lastClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

// A point inside area (client coordinates of window), in screen
// coordinates: its centre or, when a click there would complete a
// double-click with the last click, beside it. When there is no room to
// step aside, the double-click time is let pass.
static bool PickClickPoint(HWND window, RECT area, POINT* picked) {
    int step = GetSystemMetrics(SM_CXDOUBLECLK) + 2;
    int centreX = (area.left + area.right) / 2, centreY = (area.top + area.bottom) / 2;
    const int offsets[] = {0, step, -step, 2 * step, -2 * step};
    for (int offset : offsets) {
        POINT point = {centreX + offset, centreY};
        if (point.x <= area.left || point.x >= area.right) continue;
        if (!ClientToScreen(window, &point)) return false;
        if (!WouldPairWithLastClick(point)) {
            *picked = point;
            return true;
        }
    }
    WaitFor([&] { return (int)(GetTickCount() - lastClickTime) > (int)GetDoubleClickTime() + 50; },
            2000);
    POINT point = {centreX, centreY};
    if (!ClientToScreen(window, &point)) return false;
    *picked = point;
    return true;
}

// Clicks inside area (client coordinates of window), in front.
bool ClickInWindow(HWND window, RECT area, int clicks, bool ctrl) {
    HWND top = GetAncestor(window, GA_ROOT);
    POINT point;
    if (!BringToForeground(top) || !PickClickPoint(window, area, &point)) return false;
    return MouseClickAt(point.x, point.y, clicks, ctrl);
}

bool MouseClickAt(int screenX, int screenY, int clicks, bool ctrl) {
    if (!SetCursorPos(screenX, screenY)) return false;
    // The pointer is over the window before Ctrl goes down, so that its
    // arrival cannot reset the key state under the held Ctrl.
    std::vector<WORD> modifiers;
    if (ctrl) modifiers.push_back(VK_CONTROL);
    if (!HoldModifiers(modifiers)) {
        ReleaseModifiers(modifiers);
        return false;
    }
    lastClickPoint.x = screenX;
    lastClickPoint.y = screenY;
    lastClickTime = GetTickCount();
    std::vector<INPUT> inputs;
    for (int i = 0; i < clicks; ++i) {
        INPUT input;
        memset(&input, 0, sizeof input);
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs.push_back(input);
        input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        inputs.push_back(input);
    }
    bool sent = SendKeys(inputs);
    return ReleaseModifiers(modifiers) && sent;
}

static INPUT AbsoluteMove(int x, int y) {
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    // Rounded up, so that scaling back down lands on the pixel itself.
    input.mi.dx = (LONG)((((LONGLONG)(x - left)) * 65536 + width - 1) / width);
    input.mi.dy = (LONG)((((LONGLONG)(y - top)) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return input;
}

static INPUT MouseButton(DWORD flags) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

static bool MouseCaptured(HWND window) {
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) &&
           (info.hwndCapture || (info.flags & GUI_INMOVESIZE));
}

// A click whose two halves the window is seen to handle: the button goes
// down, the window takes the mouse (as buttons and headers do while
// pressed), the button comes up, the window lets the mouse go. Input sent
// afterwards can then not fall into the press.
bool ClickSeenBy(HWND window, RECT area) {
    HWND top = GetAncestor(window, GA_ROOT);
    POINT point;
    if (!BringToForeground(top) || !PickClickPoint(window, area, &point)) return false;
    if (!SetCursorPos(point.x, point.y)) return false;
    lastClickPoint = point;
    lastClickTime = GetTickCount();
    INPUT down = MouseButton(MOUSEEVENTF_LEFTDOWN), up = MouseButton(MOUSEEVENTF_LEFTUP);
    if (SendInput(1, &down, sizeof(INPUT)) != 1) return false;
    bool pressed = WaitFor([&] { return MouseCaptured(window); }, 3000);
    if (SendInput(1, &up, sizeof(INPUT)) != 1) return false;
    if (!pressed) fprintf(stderr, "driver: the press was not seen taking the mouse\n");
    return WaitForMouseReleased(window, 5000);
}

bool PressMouseAndMove(HWND window, int fromX, int fromY, int toX, int toY) {
    if (!SetCursorPos(fromX, fromY)) return false;
    INPUT press[2] = {AbsoluteMove(fromX, fromY), MouseButton(MOUSEEVENTF_LEFTDOWN)};
    lastClickTime = 0;   // a drag never pairs into a double-click
    if (SendInput(2, press, sizeof(INPUT)) != 2) return false;
    // The moves count from where the window took the mouse: send them once
    // it has.
    if (!WaitFor([&] { return MouseCaptured(window); }, 5000)) return false;
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        INPUT move = AbsoluteMove(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        if (SendInput(1, &move, sizeof(INPUT)) != 1) return false;
    }
    return true;
}

bool MoveMouseAgain(int x, int y) {
    INPUT moves[2] = {AbsoluteMove(x + 1, y), AbsoluteMove(x, y)};
    return SendInput(2, moves, sizeof(INPUT)) == 2;
}

bool ReleaseMouse() {
    INPUT up = MouseButton(MOUSEEVENTF_LEFTUP);
    return SendInput(1, &up, sizeof(INPUT)) == 1;
}

bool WaitForMouseReleased(HWND window, int timeoutMs) {
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    return WaitFor([&] {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && !info.hwndCapture &&
               !(info.flags & (GUI_INMOVESIZE | GUI_INMENUMODE));
    }, timeoutMs);
}

bool FindHitPoint(HWND window, int hitCode, POINT* point) {
    RECT rect = WindowRect(window);
    // Search from the side where such a point lies, over the frame only.
    bool fromBottom = hitCode == HTBOTTOM || hitCode == HTBOTTOMLEFT || hitCode == HTBOTTOMRIGHT;
    bool fromRight = hitCode == HTRIGHT || hitCode == HTTOPRIGHT || hitCode == HTBOTTOMRIGHT;
    int height = rect.bottom - rect.top, width = rect.right - rect.left;
    for (int dy = 0; dy < height; ++dy) {
        int y = fromBottom ? rect.bottom - 1 - dy : rect.top + dy;
        bool frameRow = dy < 40;
        for (int dx = 0; dx < width; ++dx) {
            if (!frameRow && dx >= 12) break;
            int x = fromRight ? rect.right - 1 - dx : rect.left + dx;
            LRESULT hit = 0;
            if (!SendWithTimeout(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), &hit)) return false;
            if (hit == hitCode) {
                point->x = x;
                point->y = y;
                return true;
            }
        }
    }
    return false;
}
