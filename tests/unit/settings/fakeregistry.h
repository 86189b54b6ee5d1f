// An in-memory stand-in for the two registry hives behind a SettingsStore.
// Each hive holds typed values as raw bytes, can be made to refuse opening its
// key, and records the calls made on it so that order and open/close pairing
// can be checked.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "settings/registry.h"
#include "settings/settingsstore.h"

struct FakeValue {
    uint32_t type;
    std::string bytes;
};

struct FakeHive {
    bool failOpen = false;
    bool keyCreated = false;
    std::string createdPath;
    std::string createdClass;
    std::map<std::string, FakeValue> values;
};

struct FakeCall {
    Hive hive;
    std::string op;  // "open", "set", "query", "close"
    std::string name;
};

struct FakeRegistry {
    FakeHive hives[2];
    std::vector<FakeCall> calls;
    int openKeys = 0;

    FakeHive& lm() { return hives[HiveLocalMachine]; }
    FakeHive& cu() { return hives[HiveCurrentUser]; }

    void PutNumber(Hive hive, const char* name, int32_t value, uint32_t type = RegTypeNone);
    void PutString(Hive hive, const char* name, const std::string& text, uint32_t type = RegTypeSz);
    void PutBytes(Hive hive, const char* name, uint32_t type, const std::string& bytes);
    bool Has(Hive hive, const char* name) const;
    // The stored value read as a little-endian 32-bit number; requires 4 bytes.
    bool NumberOf(Hive hive, const char* name, int32_t* out) const;

    // The calls of one kind, in order, as "LM:name" / "CU:name".
    std::vector<std::string> CallsOf(const char* op) const;
};

// Makes `registry` the backing of every store pointed at FakeRegistryOps.
void UseFakeRegistry(FakeRegistry* registry);
extern const RegistryOps FakeRegistryOps;

// A store with the program's key path on the fake registry.
void PrepareStore(SettingsStore* store);
