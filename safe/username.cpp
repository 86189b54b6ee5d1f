/*
 * Accepts a name only when each byte is an ASCII letter or digit and the whole is not a reserved
 * device name; the byte test runs first, so dots, spaces and non-ASCII bytes are refused before
 * the device comparison.
 */
#include "safe/username.h"
#include <string.h>

#include "safe/asciitext.h"

namespace {

const char* const ThreeLetterDevices[] = {"CON", "PRN", "AUX", "NUL"};

bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "CON.SAFE" and the like open the device, not a file.
bool IsReservedDeviceName(const char* name) {
    size_t n = strlen(name);
    if (n == 3) {
        for (const char* device : ThreeLetterDevices)
            if (SameAsciiLetters(name, device, 3)) return true;
        return false;
    }
    // COM1 is refused, while COM0 (digit out of range) and COM10 (five characters) pass.
    if (n == 4 && name[3] >= '1' && name[3] <= '9')
        return SameAsciiLetters(name, "COM", 3) || SameAsciiLetters(name, "LPT", 3);
    return false;
}

}  // namespace

bool IsUsableUserName(const char* name) {
    if (name[0] == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p)
        if (!IsNameByte(*p)) return false;
    return !IsReservedDeviceName(name);
}
