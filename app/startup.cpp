// Start-up: the settings read back, the startup shortcut noticed, and the
// main window class registered.
#include <windows.h>
#include "app/application.h"
#include "desktop/instance.h"
#include "app/shell.h"
#include "desktop/startupshortcut.h"
#include "desktop/startuppath.h"
#include "safe/utf16.h"
#include "res/resource.h"

namespace {

// A file, not a folder of that name.
bool FileExists(const char* path) {
    wchar_t wide[MAX_PATH];
    if (!WideFromUtf8(path, wide, MAX_PATH)) return false;
    DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RegisterMainWindowClass(HINSTANCE instance, const char* className) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_HUSHCABINET));
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    windowClass.lpszClassName = className;
    // A failure shows up as the main window not being created.
    RegisterClassA(&windowClass);
}

}  // namespace

bool SafeApplication::Initialize(HINSTANCE handle) {
    SetInstance(handle);
    SetUpDesktopHost();
    // Before any setting is read: a copy that is just ending has written its
    // own by the time this one gets to run, and a start that hands over has
    // read nothing it could write back.
    if (!ClaimSingleInstance(ProductName())) {
        otherCopyRuns = 1;
        return false;
    }
    ReadSettings();

    char shortcut[StartupPathCapacity];
    if (BuildStartupShortcutPath(shortcut) && FileExists(shortcut)) runAtStartup = 1;

    RegisterMainWindowClass(instance, ProductName());
    return true;
}
