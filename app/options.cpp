// File > Options...: the dialog filled with the settings as they are, and on
// OK each changed one applied at once through the command or field that
// owns it, then written as the program writes its settings.
#include <windows.h>
#include "app/application.h"
#include "app/menustate.h"
#include "app/shell.h"
#include "res/resource.h"
#include "ui/optionsdialog.h"

namespace {

bool MenuChecked(HWND window, int command) {
    return (GetMenuState(GetMenu(window), (UINT)command, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// The toggle of a menu item when the choice differs from its check mark.
void ApplyToggle(HWND window, int command, bool wanted) {
    if (MenuChecked(window, command) != wanted) SendMessageA(window, WM_COMMAND, command, 0);
}

}  // namespace

void OpenOptions(HWND owner) {
    SafeApplication* app = TheApp();
    HWND window = app->mainWindow;
    OptionValues values = {};
    values.idleMinutes = app->idleMinutes;
    values.clipboardSeconds = app->clipboardSeconds;
    values.logOutWhenHidden = app->logOutWhenHidden != 0;
    values.taskbarOnly = app->taskbarOnly != 0;
    // The mark says whether the keys are held, which the setting alone cannot.
    values.typingHotkey = MenuChecked(window, CmdTypeHotkey);
    values.runAtStartup = app->runAtStartup != 0;
    values.showSelectedPasswords = app->showSelectedPasswords != 0;
    values.newUsersStrong = app->newUsersStrong != 0;
    if (!RunOptionsDialog(owner, &values)) return;

    if (values.idleMinutes != app->idleMinutes) {
        // "Log Out When Idle" turns the new value off and on.
        if (values.idleMinutes != 0) app->idleMinutesWhenOn = values.idleMinutes;
        bool wasOn = app->idleMinutes != 0;
        if (wasOn != (values.idleMinutes != 0)) SendMessageA(window, WM_COMMAND, CmdLogOutWhenIdle, 0);
        app->idleMinutes = values.idleMinutes;
    }
    app->clipboardSeconds = values.clipboardSeconds;
    ApplyToggle(window, CmdLogOutWhenHidden, values.logOutWhenHidden);
    ApplyToggle(window, CmdResideOnTaskbar, values.taskbarOnly);
    ApplyToggle(window, CmdTypeHotkey, values.typingHotkey);
    ApplyToggle(window, CmdRunAtStartup, values.runAtStartup);
    if ((app->showSelectedPasswords != 0) != values.showSelectedPasswords) {
        app->showSelectedPasswords = values.showSelectedPasswords ? 1 : 0;
        app->MaskPasswords();
    }
    app->newUsersStrong = values.newUsersStrong ? 1 : 0;
    app->WriteOptionSettings();
}
