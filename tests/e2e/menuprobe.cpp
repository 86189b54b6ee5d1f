// Loaded into the program under test by the driver. A menu lives in the
// process that made it, so its item states are read from inside that
// process, by a thread the driver starts there.
#include <windows.h>

#include "tests/e2e/menuprobe.h"

extern "C" __declspec(dllexport) DWORD WINAPI ReadMenuItemState(LPVOID param) {
    MenuProbeRequest* request = (MenuProbeRequest*)param;
    HMENU menu = request->menu ? request->menu : GetMenu(request->window);
    request->state = menu ? GetMenuState(menu, request->command, MF_BYCOMMAND) : (UINT)-1;
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
