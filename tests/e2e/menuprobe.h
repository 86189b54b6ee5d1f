// The request that the driver places in the program's memory for the menu
// probe library (menuprobe.cpp), and the names it finds the probe by.
#pragma once
#include <windows.h>

struct MenuProbeRequest {
    HWND window;
    HMENU menu;   // when not null, read from this menu instead of the window's
    UINT command;
    UINT state;   // GetMenuState of the item, (UINT)-1 when there is none
};

#define MenuProbeLibraryName "e2e_menuprobe.dll"
#define MenuProbeFunctionName "ReadMenuItemState"
