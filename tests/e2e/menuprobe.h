// The request that the driver places in the program's memory for the menu
// probe library (menuprobe.cpp), and the names it finds the probe by.
#pragma once
#include <windows.h>

struct MenuProbeRequest {
    HWND window;
    HMENU menu;   // when not null, read from this menu instead of the window's
    UINT command;
    UINT state;   // GetMenuState of the item, (UINT)-1 when there is none
    char text[128];  // its label, key hint included
};

// The items of an open popup menu window ("#32768") of the program.
const int PopupProbeItems = 8;
struct PopupProbeRequest {
    HWND popup;
    int count;   // -1 when the window gives no menu
    char texts[PopupProbeItems][64];
    UINT states[PopupProbeItems];
    UINT ids[PopupProbeItems];
};

#define MenuProbeLibraryName "e2e_menuprobe.dll"
#define MenuProbeFunctionName "ReadMenuItemState"
#define PopupProbeFunctionName "ReadPopupMenuItems"
