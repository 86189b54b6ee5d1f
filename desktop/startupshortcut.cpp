// The two shell options: "Reside on Taskbar" (a flag saved at exit) and
// "Run at Startup" (a shortcut in the user's Startup folder, made through the
// shell-link object). The check mark changes only when the file did.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include "desktop/desktophost.h"
#include "desktop/startuppath.h"
#include "desktop/startupshortcut.h"
#include "safe/utf16.h"
#include "res/resource.h"
#include "res/captions.h"

namespace {

const char FallbackStartupFolder[] = "C:\\WINDOWS\\START MENU\\PROGRAMS\\STARTUP";

// The folder as UTF-8 into out (StartupPathCapacity bytes).
bool GetShellFolderPath(int folder, char* out) {
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(GetDesktopWindow(), folder, &items) != S_OK) return false;
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK) allocator = nullptr;
    wchar_t wide[MAX_PATH];
    bool found = SHGetPathFromIDListW(items, wide) != FALSE && Utf8FromWide(wide, out, StartupPathCapacity);
    if (allocator) {
        allocator->Free(items);
        allocator->Release();
    }
    return found;
}

void GetStartupFolderPath(char* out) {
    if (!GetShellFolderPath(CSIDL_STARTUP, out))
        lstrcpynA(out, FallbackStartupFolder, StartupPathCapacity);
}

const char ShortcutFailedText[] = "The startup shortcut could not be changed.";

// True when the link file at linkPath (UTF-8) was written, pointing at target
// (as Windows gives it) with the ASCII arguments.
bool CreateShellShortcut(const char* linkPath, const wchar_t* target, const wchar_t* arguments) {
    wchar_t widePath[MAX_PATH];
    if (!WideFromUtf8(linkPath, widePath, MAX_PATH)) return false;
    HRESULT com = CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   (void**)&link))) {
        bool filled = SUCCEEDED(link->SetPath(target));
        if (filled && arguments) filled = SUCCEEDED(link->SetArguments(arguments));
        IPersistFile* file = nullptr;
        if (filled && SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
            saved = SUCCEEDED(file->Save(widePath, TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return saved;
}

// Makes the shortcut (with the argument that marks a start at log-on) or
// takes it away; true when the Startup folder now shows the option's state.
bool ChangeStartupShortcut(bool on) {
    char shortcut[StartupPathCapacity];
    if (!BuildStartupShortcutPath(shortcut)) return false;
    if (!on) {
        wchar_t wide[MAX_PATH];
        if (!WideFromUtf8(shortcut, wide, MAX_PATH)) return false;
        // A missing file is no error.
        if (DeleteFileW(wide)) return true;
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    wchar_t executable[MAX_PATH], argument[32];
    DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !WideFromUtf8(StartupArgument, argument, 32)) return false;
    return CreateShellShortcut(shortcut, executable, argument);
}

}  // namespace

bool BuildStartupShortcutPath(char* out) {
    GetStartupFolderPath(out);
    return CompleteStartupShortcutPath(out);
}

void ToggleTaskbarOnly() {
    const DesktopHost& host = TheDesktopHost();
    int32_t* taskbarOnly = host.options.taskbarOnly;
    *taskbarOnly = *taskbarOnly ? 0 : 1;
    host.setCommandChecked(CmdResideOnTaskbar, *taskbarOnly != 0);
}

void ToggleRunAtStartup() {
    const DesktopHost& host = TheDesktopHost();
    bool on = *host.options.runAtStartup == 0;
    // The option and its check mark follow the file, never run ahead of it.
    if (!ChangeStartupShortcut(on)) {
        MessageBoxA(host.mainWindow(), ShortcutFailedText, ErrorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    *host.options.runAtStartup = on ? 1 : 0;
    host.setCommandChecked(CmdRunAtStartup, on);
}
