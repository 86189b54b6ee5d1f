#include "safe/username.h"
#include <string.h>

namespace {

const char* const ThreeLetterDevices[] = {"CON", "PRN", "AUX", "NUL"};

bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool SameLetters(const char* name, const char* device, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (Upper(name[i]) != device[i]) return false;
    return true;
}

// "CON.SAFE" and the like open the device, not a file.
bool IsReservedDeviceName(const char* name) {
    size_t n = strlen(name);
    if (n == 3) {
        for (const char* device : ThreeLetterDevices)
            if (SameLetters(name, device, 3)) return true;
        return false;
    }
    if (n == 4 && name[3] >= '1' && name[3] <= '9')
        return SameLetters(name, "COM", 3) || SameLetters(name, "LPT", 3);
    return false;
}

}  // namespace

bool IsUsableUserName(const char* name) {
    if (name[0] == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p)
        if (!IsNameByte(*p)) return false;
    return !IsReservedDeviceName(name);
}
