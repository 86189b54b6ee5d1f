// The application object: construction with the initial state, the
// process-wide pointer behind TheApp, and the settings written at shut-down.
#include "app/application.h"
#include "desktop/clipboardrule.h"
#include "desktop/idlerule.h"
#include "desktop/typingrule.h"
#include <string.h>
#include "safe/securezero.h"

namespace {
Application* theApplication = nullptr;
}

Application::Application() : instance(nullptr) {
    theApplication = this;
}

Application::~Application() {}

void Application::SetInstance(HINSTANCE handle) {
    instance = handle;
    // The identity texts are virtual, so this runs only on a finished object.
    settings.BuildKeyPath(MakerName(), ProductName(), MajorVersion());
}

SafeApplication::SafeApplication()
    : sortMode(0),
      taskbarOnly(0),
      runAtStartup(0),
      idleMinutes(DefaultIdleMinutes),
      idleMinutesWhenOn(DefaultIdleMinutes),
      logOutWhenHidden(0),
      startedAtLogOn(0),
      typingHotkey(1),
      clipboardSeconds(DefaultClipboardSeconds),
      showSelectedPasswords(1),
      otherCopyRuns(0),
      mainWindow(nullptr),
      listPane(nullptr),
      listView(nullptr),
      activePane(nullptr),
      state(SessionLoggedOut),
      lastChangedEntry(0),
      ui(nullptr) {
    memset(userName, 0, sizeof userName);
    memset(password, 0, sizeof password);
}

SafeApplication::~SafeApplication() {
    if (!otherCopyRuns) WriteExitSettings();
    entries.Release();
    lockedEntries.Release();
    SecureZero(password, sizeof password);
}

void SafeApplication::WriteExitSettings() {
    settings.WriteString("Last_Username", userName);
    settings.WriteNumber("Last_Sort", sortMode);
    WriteOptionSettings();
}

void SafeApplication::WriteOptionSettings() {
    settings.WriteNumber("Store_On_Taskbar_Only", taskbarOnly ? 1 : 0);
    WriteIdleMinutes(settings, idleMinutes);
    WriteTypingHotkeySetting(settings, typingHotkey);
    WriteLogOutWhenHidden(settings, logOutWhenHidden != 0);
    WriteClipboardSeconds(settings, clipboardSeconds);
    settings.WriteNumber("Show_Selected_Passwords", showSelectedPasswords ? 1 : 0);
}

SafeApplication* TheApp() {
    return static_cast<SafeApplication*>(theApplication);
}
