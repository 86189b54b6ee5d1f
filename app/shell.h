// The application shell's own entry points, shared among the files of app/.
#pragma once
#include <windows.h>

// The main window class's procedure.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// File > Options... (dialog 131), modal over owner.
void OpenOptions(HWND owner);
// The About box (dialog 102), modal over owner.
void ShowAboutBox(HWND owner);

// Another program's window is in front, where the user works: the main
// window's taskbar button flashes, and true.
bool UserInAnotherProgram();
// The SessionUi table on the main window's list view, menu and message boxes.
extern const struct SessionUi Win32SessionUi;
// The UiHost table (ui/uihost.h) on the application object, the main
// window's menu and status bar and the wait for the safe.
extern const struct UiHost ProgramUiHost;

// Hands the desktop side its DesktopHost on the application object, the
// main window and the program's dialogs (app/desktophost.cpp); at start-up,
// before any of the desktop side runs.
void SetUpDesktopHost();
