// Real keyboard and mouse input, sent as a person types and clicks and
// checked for having arrived.
#pragma once
#include <windows.h>
#include <string>

#include "tests/e2e/driver_wait.h"

// ---- Real input ------------------------------------------------------------

// Makes window the foreground window and waits until it is and stays so.
bool BringToForeground(HWND window, int timeoutMs = DefaultTimeoutMs);
// Presses a key with modifiers (VK_CONTROL, VK_MENU, VK_SHIFT) held; the
// key goes only once the modifiers are seen held and stay so.
bool PressKey(WORD vk, WORD modifier1 = 0, WORD modifier2 = 0, WORD modifier3 = 0);
// One key pressed (up false) or let go, and seen so; a key left pressed
// stays down until let go.
bool SendKeyAndWait(WORD vk, bool up);
// Holds the modifiers as PressKey does (pressed again when let go before
// use), until ReleaseModifierKeys.
bool HoldModifierKeys(WORD modifier1, WORD modifier2 = 0);
bool ReleaseModifierKeys(WORD modifier1, WORD modifier2 = 0);
// Types the text with Unicode key events into the focused control.
// Typed input is handled after messages posted later: wait for its effect
// before posting anything (TypeIntoControl does).
bool TypeText(const std::string& text);
// Focuses the control (selecting what it holds), types text over it and
// waits until the control holds exactly text.
bool TypeIntoControl(HWND dialog, int controlId, const std::string& text);
// The same with UTF-16 text, each code unit a Unicode key event, as an input
// method or a keyboard of another script types it.
bool TypeIntoControl(HWND dialog, int controlId, const std::wstring& text);
bool MouseClickAt(int screenX, int screenY, int clicks = 1, bool ctrl = false);
// Presses the left button at one point of window and, once the window has
// taken the mouse, moves to another point in steps (screen coordinates),
// holding the button; ReleaseMouse lets go. A caller that can see the drag's
// effect waits for it before letting go.
bool PressMouseAndMove(HWND window, int fromX, int fromY, int toX, int toY);
bool ReleaseMouse();
// While a drag holds the button, sends the pointer a pixel aside and back
// to (x, y). The last of several moves sent at once can be lost to the
// window (under Wine, when the program's window system holds the pointer, a
// move merged into the one the window is taking is not seen), and a move to
// the point the pointer is already at makes no message.
bool MoveMouseAgain(int x, int y);
// Waits until done holds, moving the pointer to (x, y) again meanwhile.
template <class Condition>
bool WaitWithMouseAt(int x, int y, Condition done, int timeoutMs = DefaultTimeoutMs) {
    return WaitFor([&] {
        if (done()) return true;
        MoveMouseAgain(x, y);
        return false;
    }, timeoutMs);
}
// Waits until the window's thread holds no mouse capture and runs no move or
// size loop: a drag whose effect has been seen is then over.
bool WaitForMouseReleased(HWND window, int timeoutMs = DefaultTimeoutMs);
// Finds a point of the window (screen coordinates) that hit-tests as hitCode
// (HTCAPTION, HTBOTTOMRIGHT...), searching its frame.
bool FindHitPoint(HWND window, int hitCode, POINT* point);
