// Loaded into the program under test by the driver. A menu lives in the
// process that made it, so its item states are read from inside that
// process, by a thread the driver starts there.
#include <windows.h>

#include "tests/e2e/menuprobe.h"

extern "C" __declspec(dllexport) DWORD WINAPI ReadMenuItemState(LPVOID param) {
    MenuProbeRequest* request = (MenuProbeRequest*)param;
    HMENU menu = request->menu ? request->menu : GetMenu(request->window);
    request->state = menu ? GetMenuState(menu, request->command, MF_BYCOMMAND) : (UINT)-1;
    request->text[0] = '\0';
    if (menu) GetMenuStringA(menu, request->command, request->text, sizeof request->text, MF_BYCOMMAND);
    return 0;
}

// The popup window hands out its menu only inside the process; the message
// goes to the program's thread, which answers it from the menu's loop.
extern "C" __declspec(dllexport) DWORD WINAPI ReadPopupMenuItems(LPVOID param) {
    PopupProbeRequest* request = (PopupProbeRequest*)param;
    request->count = -1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(request->popup, MN_GETHMENU, 0, 0, SMTO_NORMAL, 2000, &answer))
        return 0;
    HMENU menu = (HMENU)answer;
    int count = menu ? GetMenuItemCount(menu) : -1;
    if (count < 0) return 0;
    if (count > PopupProbeItems) count = PopupProbeItems;
    for (int i = 0; i < count; ++i) {
        request->texts[i][0] = '\0';
        GetMenuStringA(menu, (UINT)i, request->texts[i], sizeof request->texts[i], MF_BYPOSITION);
        request->states[i] = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        request->ids[i] = GetMenuItemID(menu, i);
    }
    request->count = count;
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
