#include "desktop/startuppath.h"
#include <string.h>

#include "safe/asciitext.h"

const char StartupShortcutName[] = "Hushcabinet.lnk";
const char StartupArgument[] = "/startup";

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The word at text, length bytes long, is StartupArgument in any letter case.
bool IsStartupWord(const char* text, size_t length) {
    return length == strlen(StartupArgument) && SameAsciiLetters(text, StartupArgument, length);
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
