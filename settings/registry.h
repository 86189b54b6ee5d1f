// The four registry calls the settings store makes, as a table so that a test
// can stand in for a hive (under Wine every process may open the local
// machine hive, so its failure is reachable only here). Results follow the
// registry: 0 is success.
#pragma once
#include <stdint.h>

enum Hive { HiveLocalMachine = 0, HiveCurrentUser = 1 };
typedef void* RegKey;

const uint32_t RegTypeNone = 0;  // REG_NONE
const uint32_t RegTypeSz = 1;    // REG_SZ
const uint32_t RegTypeDword = 4; // REG_DWORD

struct RegistryOps {
    // Opens, creating when absent, with full access and the given class text.
    long (*createKey)(Hive hive, const char* path, const char* keyClass, RegKey* key);
    long (*setValue)(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size);
    // size: capacity on entry, bytes copied on return; fails when larger.
    long (*queryValue)(RegKey key, const char* name, uint32_t* type, void* data, uint32_t* size);
    long (*closeKey)(RegKey key);
};

// The real registry (Windows build only).
extern const RegistryOps PlatformRegistryOps;
