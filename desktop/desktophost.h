// What the desktop side needs of the program it serves: the main window,
// the log-in state and the entries, the list that shows them, the program's
// modal windows and dialogs, the menu's check marks, the status bar and the
// options it turns on and off. The program fills the table once at start-up,
// before any of the desktop side runs; the desktop side reaches it through
// TheDesktopHost.
#pragma once
#include <windows.h>
#include <stdint.h>

// The options the desktop side reads and changes. They are the program's:
// it reads them at start and writes them at exit.
struct DesktopOptions {
    int32_t* idleMinutes;        // "Idle_Minutes"; 0: no idle log-out
    int32_t* idleMinutesWhenOn;  // what "Log Out When Idle" turns back on
    int32_t* logOutWhenHidden;   // "Log Out When Hidden"
    int32_t* taskbarOnly;        // "Reside on Taskbar"
    int32_t* runAtStartup;       // "Run at Startup": the shortcut is there
    int32_t* typingHotkey;       // "Type With Ctrl+Alt+A"
    int32_t* clipboardSeconds;   // how long a copy stays on the clipboard
};

struct DesktopHost {
    // The program.
    HINSTANCE (*instance)();
    const char* (*fullTitle)();  // the icon's tip
    HWND (*mainWindow)();        // null while there is none

    // The log-in state.
    bool (*loggedIn)();
    bool (*locked)();  // logged out with unsaved changes locked away
    // A log-out as the user asks for it: asks before changes that cannot be
    // saved are lost; false when the user stays logged in.
    bool (*logOut)();
    // A log-out nobody may be there for: asks nothing, locks what cannot be
    // saved; true.
    bool (*logOutUnattended)();
    void (*reportLocked)();      // why the user was locked out, over the main window
    bool (*retryLockedSave)();   // true when the lock has become a log-out
    bool (*safeWaitUnderWay)();  // a save or a look waits for the safe

    // The entries and the list that shows them.
    const char* (*entryAt)(uint32_t index);  // "description\tuser\tpassword", or null
    int (*rowCount)();
    bool (*rowEntryIndex)(int row, uint32_t* index);  // false when unreadable
    // The entry the copy and type commands act on; false when none.
    bool (*currentRowEntry)(uint32_t* index);
    // true masks every row's password; false shows the selected ones again.
    void (*maskEveryPassword)(bool masked);

    // The program's modal windows and dialogs.
    bool (*modalWindowOpen)();
    HWND (*frontModalWindow)();  // the innermost one, or null
    // The main window restored if need be; false when none is open.
    bool (*bringModalWindowToFront)();
    // Those holding nothing typed are asked to close; true when one that
    // holds typed text stays open.
    bool (*closeModalWindowsHoldingNothingTyped)();
    // The log-in dialog over owner; true when it ended with a log-in. While
    // one is open already, that one comes to the front instead (false).
    bool (*openLogInDialog)(HWND owner);
    bool (*logInDialogOpen)();
    // Another program's window is in front, where the user works: what the
    // program would open by itself waits, with the main window's taskbar
    // button flashing, until the user comes to the program.
    bool (*userInAnotherProgram)();
    // The chooser over owner of count entries at indices, the one at
    // position selected selected (none when selected >= count); true with
    // the chosen entry's index.
    bool (*chooseEntry)(HWND owner, const wchar_t* caption, const uint32_t* indices, uint32_t count,
                        uint32_t selected, uint32_t* chosen);

    // The main window's menu and status bar.
    void (*setCommandChecked)(int command, bool checked);
    void (*showNote)(const char* text);  // until the next change or log-out
    // In the note's place while there is no other, until replaced ("" none).
    void (*showStandingNote)(const char* text);
    // A user name (password false) or a password on the clipboard, emptied
    // delayMs from now: the countdown runs until the copy is cleared, or
    // until stillOnClipboard says that something newer replaced it.
    void (*showClipboardCopied)(bool password, uint32_t delayMs, bool (*stillOnClipboard)());
    void (*showClipboardCleared)();  // "Clipboard cleared"
    void (*clearClipboardStatus)();  // the countdown's part emptied

    DesktopOptions options;
};

// Once, before any function of the desktop side runs; host stays valid.
void SetDesktopHost(const DesktopHost* host);
const DesktopHost& TheDesktopHost();
