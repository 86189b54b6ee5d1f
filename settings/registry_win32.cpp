// The settings store's registry calls on the real ADVAPI32 registry.
#include <windows.h>

#include "settings/registry.h"

namespace {

// Adapts four ADVAPI32 calls to the signatures of RegistryOps, so that the settings store can
// reach them through the table at the end. Handles travel as untyped RegKey pointers and are cast
// back to HKEY for each call, and the Win32 result codes pass through unchanged.
HKEY RootOf(Hive hive) {
    return hive == HiveLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

long CreateKey(Hive hive, const char* path, const char* keyClass, RegKey* key) {
    HKEY handle = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(RootOf(hive), path, 0, const_cast<char*>(keyClass),
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &handle, &disposition);
    *key = result == ERROR_SUCCESS ? static_cast<RegKey>(handle) : nullptr;
    return result;
}

long SetValue(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, type,
                          static_cast<const BYTE*>(data), size);
}

long QueryValue(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    DWORD valueType = 0;
    // The API wants a DWORD pointer, a different type from uint32_t, so a copy carries the
    // capacity in and the byte count out.
    DWORD valueSize = *size;
    LONG result = RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &valueType,
                                   static_cast<BYTE*>(data), &valueSize);
    if (type != nullptr) *type = valueType;
    *size = valueSize;
    return result;
}

long CloseKey(RegKey key) {
    return RegCloseKey(static_cast<HKEY>(key));
}

}  // namespace

// The initializers are matched by position, so their order must follow the members of RegistryOps.
const RegistryOps PlatformRegistryOps = {CreateKey, SetValue, QueryValue, CloseKey};
