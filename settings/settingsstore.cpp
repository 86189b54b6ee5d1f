// The settings store: every value goes to both hives, local machine first, and
// is read back local machine, current user, then the caller's default. The key
// is opened and closed around each registry call so that no handle outlives an
// operation.
#include "settings/settingsstore.h"

#include <string.h>

namespace {

// Appends without ever running past the end of the key path buffer.
void AppendBounded(char* buffer, size_t capacity, const char* text) {
    // buffer must already hold terminated text. One byte of capacity is set aside for the
    // terminator, and text that does not fit is cut short without notice.
    size_t used = strlen(buffer);
    size_t room = capacity - 1 - used;
    size_t length = strlen(text);
    if (length > room) length = room;
    memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

}  // namespace

// With a null registry OpenKey fails, so writes do nothing and reads end at the caller's default.
SettingsStore::SettingsStore()
    : keyOpen(false), keyHandle(nullptr), keyClass(nullptr),
#ifdef _WIN32
      registry(&PlatformRegistryOps)
#else
      registry(nullptr)
#endif
{
    // BuildKeyPath appends from the first call on, so the path has to start as empty text.
    keyPath[0] = '\0';
}

// Maker "Acme", product "Tool" and version "2" give Software\Acme\Tool\2.x. The path is appended
// to whatever keyPath holds, so this expects the empty path the constructor left. keyClass keeps
// the pointer and not a copy: productName must live as long as the store opens keys.
void SettingsStore::BuildKeyPath(const char* makerName, const char* productName,
                                 const char* majorVersion) {
    AppendBounded(keyPath, sizeof keyPath, "Software\\");
    AppendBounded(keyPath, sizeof keyPath, makerName);
    AppendBounded(keyPath, sizeof keyPath, "\\");
    AppendBounded(keyPath, sizeof keyPath, productName);
    AppendBounded(keyPath, sizeof keyPath, "\\");
    AppendBounded(keyPath, sizeof keyPath, majorVersion);
    AppendBounded(keyPath, sizeof keyPath, ".x");
    keyClass = productName;
}

bool SettingsStore::OpenKey(Hive hive) {
    // An open key is reused whichever hive is asked for, so each operation has to close its key
    // before the other hive's turn; otherwise the second write would land in the first hive.
    if (keyOpen) return true;
    if (registry == nullptr) return false;
    RegKey key = nullptr;
    if (registry->createKey(hive, keyPath, keyClass, &key) == 0) {
        keyHandle = key;
        keyOpen = true;
    }
    return keyOpen;
}

void SettingsStore::CloseKey() {
    // Callers close even after a failed open, which is why keyOpen is tested here.
    if (keyOpen) registry->closeKey(keyHandle);
    keyOpen = false;
}

void SettingsStore::WriteStringTo(Hive hive, const char* name, const char* text) {
    if (OpenKey(hive)) {
        // The stored size includes the terminator.
        registry->setValue(keyHandle, name, RegTypeSz, text, (uint32_t)strlen(text) + 1);
    }
    CloseKey();
}

void SettingsStore::WriteString(const char* name, const char* text) {
    WriteStringTo(HiveLocalMachine, name, text);
    WriteStringTo(HiveCurrentUser, name, text);
}

void SettingsStore::WriteNumberTo(Hive hive, const char* name, int32_t value) {
    // Four bytes, little-endian, whatever the host order.
    uint32_t bits = (uint32_t)value;
    // 258 is stored as 02 01 00 00, and -1 as four FF bytes; ReadNumberFrom puts them together in
    // the same order.
    unsigned char data[4] = {(unsigned char)bits, (unsigned char)(bits >> 8),
                             (unsigned char)(bits >> 16), (unsigned char)(bits >> 24)};
    if (OpenKey(hive)) {
        registry->setValue(keyHandle, name, RegTypeNone, data, sizeof data);
    }
    CloseKey();
}

void SettingsStore::WriteNumber(const char* name, int32_t value) {
    WriteNumberTo(HiveLocalMachine, name, value);
    WriteNumberTo(HiveCurrentUser, name, value);
}

bool SettingsStore::ReadNumberFrom(Hive hive, const char* name, int32_t* out) {
    bool read = false;
    if (OpenKey(hive)) {
        // A failed query may leave its buffer undefined, so the caller's
        // value is only touched on success.
        unsigned char data[4] = {0, 0, 0, 0};
        uint32_t type = 0;
        uint32_t size = sizeof data;
        // A value longer than four bytes fails the query, and the next hive or the default is
        // used. A shorter one leaves the remaining bytes zero. The type is not looked at.
        if (registry->queryValue(keyHandle, name, &type, data, &size) == 0) {
            uint32_t bits = (uint32_t)data[0] | ((uint32_t)data[1] << 8) |
                            ((uint32_t)data[2] << 16) | ((uint32_t)data[3] << 24);
            *out = (int32_t)bits;
            read = true;
        }
    }
    CloseKey();
    return read;
}

// The local machine's value wins when the hives differ; the current user's counts only when the
// first read fails.
void SettingsStore::ReadNumber(const char* name, int32_t* out, int32_t defaultValue) {
    if (ReadNumberFrom(HiveLocalMachine, name, out)) return;
    if (ReadNumberFrom(HiveCurrentUser, name, out)) return;
    *out = defaultValue;
}

bool SettingsStore::ReadStringFrom(Hive hive, const char* name, char* buffer, uint32_t capacity) {
    if (capacity == 0) return false;
    bool read = false;
    if (OpenKey(hive)) {
        uint32_t type = 0;
        uint32_t size = capacity;
        if (registry->queryValue(keyHandle, name, &type, buffer, &size) == 0) {
            // size is now the number of bytes copied. With capacity 8, a 5-byte value gets its NUL
            // at index 5, while one that fills all 8 loses its last byte to the NUL at index 7.
            buffer[size < capacity ? size : capacity - 1] = '\0';
            read = true;
        }
    }
    CloseKey();
    return read;
}

void SettingsStore::ReadString(const char* name, char* buffer, uint32_t capacity,
                               const char* defaultValue) {
    if (ReadStringFrom(HiveLocalMachine, name, buffer, capacity)) return;
    if (ReadStringFrom(HiveCurrentUser, name, buffer, capacity)) return;
    if (capacity == 0) return;
    // A default that does not fit with its terminator becomes empty text and is not cut: capacity
    // 4 takes "abc" but turns "abcd" into "".
    if (defaultValue != nullptr && strlen(defaultValue) < capacity) {
        memcpy(buffer, defaultValue, strlen(defaultValue) + 1);
    } else {
        buffer[0] = '\0';
    }
}
