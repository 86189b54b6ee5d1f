// Finding the program's modal windows: top-level dialogs of the program's
// thread whose owner they have disabled, hidden ones included (a minimized
// main window hides the dialogs it owns).
#include "ui/modalwindows.h"

#include <string.h>
#include <vector>
#include "ui/uihost.h"

namespace {

const char HoldsTypingProperty[] = "Hushcabinet.HoldsTyping";

BOOL CALLBACK CollectModalWindow(HWND window, LPARAM found) {
    char className[8];
    if (GetClassNameA(window, className, sizeof className) == 0 || strcmp(className, "#32770") != 0)
        return TRUE;
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner || IsWindowEnabled(owner)) return TRUE;
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> ModalWindows() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), CollectModalWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool HoldsTyping(HWND window) {
    return GetPropA(window, HoldsTypingProperty) != nullptr;
}

// The button a person would press to leave without a change.
int LeavingButton(HWND window) {
    for (int id : {IDNO, IDCANCEL, IDOK})
        if (GetDlgItem(window, id)) return id;
    return IDCANCEL;
}

}  // namespace

namespace {

// Wine's EndDialog enables the owner whatever it was: it is disabled again
// when it was before.
INT_PTR RunModal(bool unicode, int resource, HWND owner, DLGPROC proc, LPARAM parameter) {
    bool ownerWasDisabled = owner && !IsWindowEnabled(owner);
    HINSTANCE instance = TheUiHost()->instance();
    INT_PTR result = unicode
        ? DialogBoxParamW(instance, MAKEINTRESOURCEW(resource), owner, proc, parameter)
        : DialogBoxParamA(instance, MAKEINTRESOURCEA(resource), owner, proc, parameter);
    if (ownerWasDisabled && IsWindow(owner)) EnableWindow(owner, FALSE);
    return result;
}

}  // namespace

INT_PTR RunModalDialog(int resource, HWND owner, DLGPROC proc, LPARAM parameter) {
    return RunModal(false, resource, owner, proc, parameter);
}

INT_PTR RunModalDialogW(int resource, HWND owner, DLGPROC proc, LPARAM parameter) {
    return RunModal(true, resource, owner, proc, parameter);
}

void MarkHoldsTyping(HWND dialog) {
    SetPropA(dialog, HoldsTypingProperty, reinterpret_cast<HANDLE>(1));
}

void UnmarkHoldsTyping(HWND dialog) {
    RemovePropA(dialog, HoldsTypingProperty);
}

bool ModalWindowOpen() {
    HWND main = TheUiHost()->mainWindow();
    if (main && !IsWindowEnabled(main)) return true;
    return !ModalWindows().empty();
}

HWND FrontModalWindow() {
    std::vector<HWND> windows = ModalWindows();
    // Each one disables the one below it: the innermost is still enabled.
    for (HWND window : windows)
        if (IsWindowEnabled(window)) return window;
    return windows.empty() ? nullptr : windows.front();
}

bool BringModalWindowToFront() {
    HWND front = FrontModalWindow();
    if (!front) return false;
    HWND main = TheUiHost()->mainWindow();
    if (main && (!IsWindowVisible(main) || IsIconic(main))) ShowWindow(main, SW_RESTORE);
    if (!IsWindowVisible(front)) ShowWindow(front, SW_SHOW);
    SetForegroundWindow(front);
    return true;
}

bool CloseModalWindowsHoldingNothingTyped() {
    bool typedStays = false;
    for (HWND window : ModalWindows()) {
        if (HoldsTyping(window)) {
            typedStays = true;
            continue;
        }
        int button = LeavingButton(window);
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    }
    return typedStays;
}
