/*
 * Lets an environment variable replace the caller's preset time span when its value is usable.
 */
#include <windows.h>
#include <stdlib.h>
#include "desktop/testseam.h"

bool ReadTestMilliseconds(const char* variable, uint32_t* out) {
    char value[16];
    DWORD length = GetEnvironmentVariableA(variable, value, sizeof value);
    // At 16 or more the result is the size needed, not text in value.
    if (length == 0 || length >= sizeof value) return false;
    long ms = strtol(value, nullptr, 10);
    if (ms <= 0) return false;
    *out = (uint32_t)ms;
    return true;
}
