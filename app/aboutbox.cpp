// The About box: the product title with the maker's address, and a button
// that opens the maker's web site.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include "app/application.h"
#include "app/shell.h"
#include "res/resource.h"
#include "ui/modalwindows.h"

namespace {

// The box runs modally over its owner, and one dialog procedure splits its messages:
// initialization composes the caption from the application object's texts, while button commands
// either end the dialog or hand the address to the shell.
const char MakerUrl[] = "http://www.nimbrook.example/";

INT_PTR OnInitAboutBox(HWND dialog) {
    SafeApplication* app = TheApp();
    char caption[256];
    snprintf(caption, sizeof caption, "About %s - %s", app->FullTitle(), app->WebAddress());
    SetWindowTextA(dialog, caption);
    // TRUE lets Windows give the first control the keyboard focus.
    return TRUE;
}

INT_PTR OnAboutCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK:
    // Esc and the close box also arrive as IDCANCEL, so they end the dialog just as OK does.
    case IDCANCEL: EndDialog(dialog, 1); break;
    case IDC_WEBADDRESS: ShellExecuteA(nullptr, "open", MakerUrl, nullptr, nullptr, SW_SHOW); break;
    default: break;
    }
    return TRUE;
}

INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnInitAboutBox(dialog);
    case WM_COMMAND: return OnAboutCommand(dialog, LOWORD(wParam));
    default: return FALSE;
    }
}

}  // namespace

void ShowAboutBox(HWND owner) {
    RunModalDialog(IDD_ABOUTBOX, owner, AboutBoxProc, 0);
}
