// The two shell options: "Reside on Taskbar" (a flag saved at exit) and
// "Run at Startup" (a shortcut in the user's Startup folder, made through the
// shell-link object).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdio.h>
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/startuppath.h"
#include "app/startupshortcut.h"
#include "res/resource.h"

namespace {

const char FallbackStartupFolder[] = "C:\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP";

// out needs room for MAX_PATH bytes, since SHGetPathFromIDListA takes no size. False also covers a
// folder that has no file-system path.
bool GetShellFolderPath(int folder, char* out) {
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(GetDesktopWindow(), folder, &items) != S_OK) return false;
    // The item list comes from the shell's allocator and is the caller's to free, so it goes back
    // through that allocator, once the path has been read from it.
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK) allocator = nullptr;
    bool found = SHGetPathFromIDListA(items, out) != FALSE;
    if (allocator) {
        allocator->Free(items);
        allocator->Release();
    }
    return found;
}

// Leaves a path in out even when the shell gives none. The limit passed to lstrcpynA includes the
// terminator.
void GetStartupFolderPath(char* out) {
    if (!GetShellFolderPath(CSIDL_STARTUP, out))
        lstrcpynA(out, FallbackStartupFolder, StartupPathCapacity);
}

// description and iconFile may be null, and the link then keeps its defaults. Failures are not
// reported to the caller.
void CreateShellShortcut(const char* linkPath, const char* target, const char* description,
                         const char* iconFile) {
    // IPersistFile takes wide file names only. The length of -1 converts the terminator as well.
    WCHAR widePath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH)) return;
    // CoInitialize also succeeds, with S_FALSE, when COM is already running on this thread, and
    // that call too needs its CoUninitialize. After a failure there is nothing to balance. Both
    // interfaces are released before COM is let go.
    HRESULT com = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&link))) {
        link->SetPath(target);
        if (description) link->SetDescription(description);
        if (iconFile) link->SetIconLocation(iconFile, 0);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
            file->Save(widePath, TRUE);
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

bool BuildStartupShortcutPath(char* out) {
    GetStartupFolderPath(out);
    return CompleteStartupShortcutPath(out);
}

void ToggleTaskbarOnly() {
    SafeApplication* app = TheApp();
    app->taskbarOnly = app->taskbarOnly ? 0 : 1;
    SetCommandChecked(CmdResideOnTaskbar, app->taskbarOnly != 0);
}

void ToggleRunAtStartup() {
    SafeApplication* app = TheApp();
    app->runAtStartup = app->runAtStartup ? 0 : 1;
    SetCommandChecked(CmdRunAtStartup, app->runAtStartup != 0);

    // Both directions build the path the same way, so switching off removes the file that
    // switching on made.
    char shortcut[StartupPathCapacity];
    if (!BuildStartupShortcutPath(shortcut)) return;
    if (app->runAtStartup) {
        char executable[MAX_PATH];
        if (GetModuleFileNameA(nullptr, executable, MAX_PATH) != 0)
            CreateShellShortcut(shortcut, executable, nullptr, nullptr);
    } else {
        remove(shortcut);  // a missing file is no error
    }
}
