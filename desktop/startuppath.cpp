#include "desktop/startuppath.h"
#include <string.h>

const char StartupShortcutName[] = "Hushcabinet.lnk";
const char StartupArgument[] = "/startup";

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// The word at text, length bytes long, equals StartupArgument.
bool IsStartupWord(const char* text, size_t length) {
    if (length != strlen(StartupArgument)) return false;
    for (size_t i = 0; i < length; ++i)
        if (Lower(text[i]) != StartupArgument[i]) return false;
    return true;
}

}  // namespace

void StripTrailingBackslash(char* path) {
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
}

bool CompleteStartupShortcutPath(char* path) {
    StripTrailingBackslash(path);
    size_t folder = strlen(path);
    // Folder, one backslash, the name and the terminator.
    if (folder + 1 + strlen(StartupShortcutName) + 1 > StartupPathCapacity) return false;
    path[folder] = '\\';
    strcpy(path + folder + 1, StartupShortcutName);
    return true;
}

bool HasStartupArgument(const char* arguments) {
    if (!arguments) return false;
    const char* p = arguments;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == '\0') return false;
        // A quoted word ends at its closing quote; the quotes are no part of it.
        bool quoted = *p == '"';
        if (quoted) ++p;
        const char* word = p;
        while (*p != '\0' && (quoted ? *p != '"' : !IsBlank(*p))) ++p;
        if (IsStartupWord(word, (size_t)(p - word))) return true;
        if (quoted && *p == '"') ++p;
    }
}
