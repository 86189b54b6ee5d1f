/*
 * Serves registry calls from memory: the four functions in the operations table work on the
 * FakeRegistry last passed to UseFakeRegistry, reached through one file-wide pointer. Each
 * operation logs itself there before doing its work, so refused and failed calls are logged too.
 * Tests fill and inspect the values through the FakeRegistry methods, which add nothing to that
 * log. A registry must be set before a store makes its first call.
 */
#include "fakeregistry.h"

#include <string.h>

namespace {

FakeRegistry* current = nullptr;

// The handle names its hive; 1 and 2 keep it non-null.
RegKey HandleOf(Hive hive) { return reinterpret_cast<RegKey>(static_cast<intptr_t>(hive) + 1); }
Hive HiveOf(RegKey key) { return static_cast<Hive>(reinterpret_cast<intptr_t>(key) - 1); }

const long ErrorAccessDenied = 5;
const long ErrorFileNotFound = 2;
const long ErrorMoreData = 234;

// A refused open is logged, but it neither raises openKeys nor writes *key, so no close is due for
// it.
long CreateKey(Hive hive, const char* path, const char* keyClass, RegKey* key) {
    current->calls.push_back({hive, "open", ""});
    FakeHive& h = current->hives[hive];
    if (h.failOpen) return ErrorAccessDenied;
    h.keyCreated = true;
    h.createdPath = path;
    h.createdClass = keyClass ? keyClass : "";
    current->openKeys++;
    *key = HandleOf(hive);
    return 0;
}

long SetValue(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    Hive hive = HiveOf(key);
    current->calls.push_back({hive, "set", name});
    current->hives[hive].values[name] = {type, std::string(static_cast<const char*>(data), size)};
    return 0;
}

// On entry *size is the capacity of data. On success or a short buffer it leaves as the value's
// full size; a missing name leaves the outputs untouched.
long QueryValue(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    Hive hive = HiveOf(key);
    current->calls.push_back({hive, "query", name});
    auto found = current->hives[hive].values.find(name);
    if (found == current->hives[hive].values.end()) return ErrorFileNotFound;
    const FakeValue& value = found->second;
    if (type) *type = value.type;
    // The type is already handed out by now. A 5-byte value meeting a 4-byte buffer gives four
    // '#', *size 5 and ErrorMoreData.
    if (value.bytes.size() > *size) {
        // Scribble over the buffer as a real registry may, so that a caller
        // relying on it after a failure shows.
        memset(data, '#', *size);
        *size = (uint32_t)value.bytes.size();
        return ErrorMoreData;
    }
    memcpy(data, value.bytes.data(), value.bytes.size());
    *size = (uint32_t)value.bytes.size();
    return 0;
}

// The count drops unconditionally, so a key left open shows as 1 and a surplus close as -1.
long CloseKey(RegKey key) {
    current->calls.push_back({HiveOf(key), "close", ""});
    current->openKeys--;
    return 0;
}

// For example, -8 is 0xFFFFFFF8 and gives the bytes F8 FF FF FF; NumberOf reverses this.
std::string LittleEndian(int32_t value) {
    uint32_t bits = (uint32_t)value;
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = (char)(bits >> (8 * i));
    return bytes;
}

}  // namespace

const RegistryOps FakeRegistryOps = {CreateKey, SetValue, QueryValue, CloseKey};

void UseFakeRegistry(FakeRegistry* registry) { current = registry; }

void PrepareStore(SettingsStore* store) {
    store->registry = &FakeRegistryOps;
    store->BuildKeyPath("Nimbrook", "Nimbrook Hushcabinet", "1");
}

void FakeRegistry::PutNumber(Hive hive, const char* name, int32_t value, uint32_t type) {
    hives[hive].values[name] = {type, LittleEndian(value)};
}

// The terminating zero is part of the stored bytes, so "ab" takes 3; PutBytes stores text without
// one.
void FakeRegistry::PutString(Hive hive, const char* name, const std::string& text, uint32_t type) {
    hives[hive].values[name] = {type, text + std::string(1, '\0')};
}

void FakeRegistry::PutBytes(Hive hive, const char* name, uint32_t type, const std::string& bytes) {
    hives[hive].values[name] = {type, bytes};
}

bool FakeRegistry::Has(Hive hive, const char* name) const {
    return hives[hive].values.count(name) != 0;
}

bool FakeRegistry::NumberOf(Hive hive, const char* name, int32_t* out) const {
    auto found = hives[hive].values.find(name);
    if (found == hives[hive].values.end() || found->second.bytes.size() != 4) return false;
    const std::string& b = found->second.bytes;
    uint32_t bits = 0;
    // Without the step through unsigned char, a byte such as F8 could sign-extend to 0xFFFFFFF8
    // and set all the higher bits.
    for (int i = 0; i < 4; ++i) bits |= (uint32_t)(unsigned char)b[i] << (8 * i);
    *out = (int32_t)bits;
    return true;
}

std::vector<std::string> FakeRegistry::CallsOf(const char* op) const {
    std::vector<std::string> result;
    for (const FakeCall& call : calls) {
        if (call.op == op) {
            result.push_back(std::string(call.hive == HiveLocalMachine ? "LM:" : "CU:") + call.name);
        }
    }
    return result;
}
