// The settings table and the one path its rows are read and written by.
#include "settings/settingstable.h"

const SettingRow SettingTable[SettingCount] = {
    // The name the log-in dialog offers.
    {"Last_Username", SettingText, 0, 0, 0, ""},
    // Twice the sort column plus 1 for descending; kept as it is stored.
    {"Last_Sort", SettingNumber, 2, INT32_MIN, INT32_MAX, nullptr},
    {"Store_On_Taskbar_Only", SettingFlag, 0, 0, 1, nullptr},
    // 0 is never; at most a day.
    {"Idle_Minutes", SettingNumber, 5, 0, 1440, nullptr},
    {"Global_Hotkey", SettingFlag, 1, 0, 1, nullptr},
    {"Logout_On_Hide", SettingFlag, 0, 0, 1, nullptr},
    {"Clipboard_Seconds", SettingNumber, 12, 5, 300, nullptr},
    {"Show_Selected_Passwords", SettingFlag, 1, 0, 1, nullptr},
    // "I am a new user" makes a strong safe rather than a 1.0 one.
    {"New_Users_Strong", SettingFlag, 0, 0, 1, nullptr},
};

int32_t ClampSetting(SettingId id, int32_t value) {
    const SettingRow& row = SettingTable[id];
    if (row.kind == SettingFlag) return value != 0 ? 1 : 0;
    if (value < row.least) return row.least;
    if (value > row.most) return row.most;
    return value;
}

int32_t ReadSetting(SettingsStore& store, SettingId id) {
    const SettingRow& row = SettingTable[id];
    int32_t value = row.defaultNumber;
    store.ReadNumber(row.name, &value, row.defaultNumber);
    return ClampSetting(id, value);
}

void WriteSetting(SettingsStore& store, SettingId id, int32_t value) {
    store.WriteNumber(SettingTable[id].name, ClampSetting(id, value));
}

void ReadTextSetting(SettingsStore& store, SettingId id, char* buffer, uint32_t capacity) {
    store.ReadString(SettingTable[id].name, buffer, capacity, SettingTable[id].defaultText);
}

void WriteTextSetting(SettingsStore& store, SettingId id, const char* text) {
    store.WriteString(SettingTable[id].name, text);
}
