// The program's entry: one application object for the life of the process.
#include <windows.h>
#include <commctrl.h>
#include "app/application.h"
#include "app/shell.h"
#include "desktop/startuppath.h"
#include "app/sessionui.h"
#include "ui/uihost.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
    // The list view's window class must exist before the pane is created.
    InitCommonControls();
    SafeApplication app;
    app.ui = &Win32SessionUi;
    SetUiHost(&ProgramUiHost);
    app.startedAtLogOn = HasStartupArgument(arguments) ? 1 : 0;
    if (app.Initialize(instance)) app.Run();
    return 0;
}
