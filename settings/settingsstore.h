// Named string and number settings under one key, written to both hives
// (local machine first) and read back local machine, current user, default.
// No key stays open between operations.
#pragma once
#include <stdint.h>
#include "settings/registry.h"

struct HWND__;
typedef HWND__* HWND;

struct SettingsStore {
    char keyPath[260];
    bool keyOpen;
    RegKey keyHandle;
    const char* keyClass;
    const RegistryOps* registry;  // the platform's, or a test's

    SettingsStore();

    void BuildKeyPath(const char* makerName, const char* productName, const char* majorVersion);
    bool OpenKey(Hive hive);
    void CloseKey();

    void WriteStringTo(Hive hive, const char* name, const char* text);
    void WriteString(const char* name, const char* text);
    void WriteNumberTo(Hive hive, const char* name, int32_t value);
    void WriteNumber(const char* name, int32_t value);
    bool ReadNumberFrom(Hive hive, const char* name, int32_t* out);
    void ReadNumber(const char* name, int32_t* out, int32_t defaultValue);
    bool ReadStringFrom(Hive hive, const char* name, char* buffer, uint32_t capacity);
    void ReadString(const char* name, char* buffer, uint32_t capacity, const char* defaultValue);

    // Window and column geometry (Windows build only).
    void SaveWindowPlacement(const char* prefix, HWND window, bool position, bool size);
    void RestoreWindowPlacement(const char* prefix, HWND window, bool position, bool size);
    void SaveColumnWidths(const char* prefix, HWND listView, int columns);
    void RestoreColumnWidths(const char* prefix, HWND listView, int columns);
};
