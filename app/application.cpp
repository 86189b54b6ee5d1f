// The application object: construction with the initial state, the
// process-wide pointer behind TheApp, and the settings read at the start
// and written at shut-down.
#include "app/application.h"
#include <string.h>
#include "safe/securezero.h"
#include "settings/settingstable.h"

namespace {
Application* theApplication = nullptr;

// The field each number setting is kept in, in the order they are written;
// option: written again whenever the Options dialog closes with OK.
const struct SettingField {
    SettingId setting;
    int32_t SafeApplication::*field;
    bool option;
} SettingFields[] = {
    {SettingLastSort, &SafeApplication::sortMode, false},
    {SettingTaskbarOnly, &SafeApplication::taskbarOnly, true},
    {SettingIdleMinutes, &SafeApplication::idleMinutes, true},
    {SettingTypingHotkey, &SafeApplication::typingHotkey, true},
    {SettingLogOutWhenHidden, &SafeApplication::logOutWhenHidden, true},
    {SettingClipboardSeconds, &SafeApplication::clipboardSeconds, true},
    {SettingShowSelectedPasswords, &SafeApplication::showSelectedPasswords, true},
    {SettingNewUsersStrong, &SafeApplication::newUsersStrong, true},
};

}  // namespace

Application::Application() : instance(nullptr) {
    // Set before the derived constructor runs, so TheApp can already return an object whose own
    // fields are not yet initialized.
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
      idleMinutes(SettingDefault(SettingIdleMinutes)),
      idleMinutesWhenOn(SettingDefault(SettingIdleMinutes)),
      logOutWhenHidden(0),
      startedAtLogOn(0),
      typingHotkey(1),
      clipboardSeconds(SettingDefault(SettingClipboardSeconds)),
      showSelectedPasswords(1),
      newUsersStrong(0),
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
    // A start that gave way to another copy holds defaults, and writing them would replace the
    // user's stored choices.
    if (!otherCopyRuns) WriteExitSettings();
    entries.Release();
    lockedEntries.Release();
    SecureZero(password, sizeof password);
}

void SafeApplication::ReadSettings() {
    ReadTextSetting(settings, SettingLastUsername, userName, sizeof userName);
    for (const SettingField& f : SettingFields) this->*f.field = ReadSetting(settings, f.setting);
    if (idleMinutes != 0) idleMinutesWhenOn = idleMinutes;
}

void SafeApplication::WriteExitSettings() {
    WriteTextSetting(settings, SettingLastUsername, userName);
    for (const SettingField& f : SettingFields)
        if (!f.option) WriteSetting(settings, f.setting, this->*f.field);
    WriteOptionSettings();
}

void SafeApplication::WriteOptionSettings() {
    for (const SettingField& f : SettingFields)
        if (f.option) WriteSetting(settings, f.setting, this->*f.field);
}

SafeApplication* TheApp() {
    // The cast is unchecked and relies on the registered object being a SafeApplication; before
    // construction the result is null.
    return static_cast<SafeApplication*>(theApplication);
}
