// The Options dialog (131): the settings a user changes, in one place. Its
// numbers take the ranges of their rows in settings/settingstable.h.
#pragma once
#include <windows.h>
#include <stdint.h>

struct OptionValues {
    int32_t idleMinutes;       // 0 for never
    int32_t clipboardSeconds;
    bool logOutWhenHidden;
    bool taskbarOnly;
    bool typingHotkey;
    bool runAtStartup;
    bool showSelectedPasswords;
    bool newUsersStrong;
};

// Runs the dialog over owner, filled from values. On OK, with every number
// in its range, values holds what was chosen and the result is true; a
// number out of range is refused with its field named, and the dialog
// stays. Cancel leaves values as they were and returns false.
bool RunOptionsDialog(HWND owner, OptionValues* values);
