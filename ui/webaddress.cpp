#include "ui/webaddress.h"

#include <string.h>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Whether text starts with scheme (lower case, with its colon) in any case.
bool StartsWithScheme(const char* text, const char* scheme) {
    for (; *scheme != '\0'; ++scheme, ++text)
        if (LowerAscii(*text) != *scheme) return false;
    return true;
}

bool IsSchemeCharacter(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

WebAddressVerdict JudgeWebAddress(const char* address) {
    if (address[0] == '\0') return WebAddressEmpty;
    // A browser or the shell may drop leading blanks or controls and so see
    // another scheme than the one checked here: none is allowed anywhere.
    for (const char* p = address; *p != '\0'; ++p)
        if ((unsigned char)*p <= ' ' || *p == 0x7F) return WebAddressBlankAround;
    size_t scheme = 0;
    while (IsSchemeCharacter(address[scheme], scheme == 0)) ++scheme;
    if (scheme == 0 || address[scheme] != ':') return WebAddressNoScheme;
    const char* rest = nullptr;
    if (StartsWithScheme(address, "http:")) rest = address + 5;
    else if (StartsWithScheme(address, "https:")) rest = address + 6;
    if (!rest) return WebAddressOtherScheme;
    if (*rest == '\0') return WebAddressEmpty;
    return WebAddressOpens;
}
