// Every setting kept under the program's key: its registry name, default
// and range, in one table. Each row is read (local machine, current user,
// default) and written (both hives) by the functions below, which keep the
// value within the row's range both ways.
#pragma once
#include <stdint.h>
#include "settings/settingsstore.h"

// A number is kept within least..most; a flag is 1 for any number but 0; a
// text has only its default.
enum SettingKind { SettingNumber, SettingFlag, SettingText };

struct SettingRow {
    const char* name;
    SettingKind kind;
    int32_t defaultNumber;
    int32_t least, most;
    const char* defaultText;
};

// The rows, in the order the settings are written at exit.
enum SettingId {
    SettingLastUsername,
    SettingLastSort,
    SettingTaskbarOnly,
    SettingIdleMinutes,
    SettingTypingHotkey,
    SettingLogOutWhenHidden,
    SettingClipboardSeconds,
    SettingShowSelectedPasswords,
    SettingNewUsersStrong,
    SettingCount
};

extern const SettingRow SettingTable[SettingCount];

inline int32_t SettingDefault(SettingId id) { return SettingTable[id].defaultNumber; }
inline int32_t SettingLeast(SettingId id) { return SettingTable[id].least; }
inline int32_t SettingMost(SettingId id) { return SettingTable[id].most; }

// value as the row keeps it: a number within least..most, a flag 0 or 1.
int32_t ClampSetting(SettingId id, int32_t value);
// A number or flag row: local machine, current user, then the default,
// clamped.
int32_t ReadSetting(SettingsStore& store, SettingId id);
// A number or flag row, clamped, to both hives.
void WriteSetting(SettingsStore& store, SettingId id, int32_t value);
// A text row: as SettingsStore::ReadString with the row's default.
void ReadTextSetting(SettingsStore& store, SettingId id, char* buffer, uint32_t capacity);
void WriteTextSetting(SettingsStore& store, SettingId id, const char* text);

// The main window's placement and the list's column widths are numbers
// under these prefixes (settings/placement.h), with no default of their
// own: a value that is absent leaves the window as it is.
const char MainWindowDim[] = "Main_Window_Dim";
const char MainListviewDim[] = "Main_Listview_Dim";
// The users whose safes this machine has seen with a strong key, for the
// Windows user only (current user hive): a text of names between tabs.
const char StrongUsersValue[] = "Strong_Users";
