// Console handling of safetool on Windows.
#include "tools/safetool/console.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/utf16.h"

namespace {
DWORD savedMode;
UINT savedInputCodePage;

void RestoreInputCodePage() { SetConsoleCP(savedInputCodePage); }
}  // namespace

// The converted arguments live until the tool exits.
bool UseUtf8Arguments(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return false;
    char** utf8 = static_cast<char**>(calloc((size_t)count + 1, sizeof(char*)));
    bool ok = utf8 != nullptr;
    for (int i = 0; ok && i < count; ++i) {
        // Each unit is at most 3 bytes of UTF-8.
        uint32_t capacity = 3 * (uint32_t)wcslen(wide[i]) + 1;
        utf8[i] = static_cast<char*>(malloc(capacity));
        ok = utf8[i] != nullptr && Utf8FromWide(wide[i], utf8[i], capacity);
    }
    LocalFree(wide);
    if (!ok) return false;
    *argc = count;
    *argv = utf8;
    return true;
}

void UseBinaryStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// The console's input code page is shared with the shell that started the
// tool, so it is put back at exit.
void UseAnsiConsoleInput() {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return;
    savedInputCodePage = GetConsoleCP();
    if (savedInputCodePage == 0 || savedInputCodePage == GetACP()) return;
    if (SetConsoleCP(GetACP())) atexit(RestoreInputCodePage);
}

bool BeginSecretInput(const char* prompt) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &savedMode)) return false;
    if (!SetConsoleMode(in, savedMode & ~(DWORD)ENABLE_ECHO_INPUT)) return false;
    fputs(prompt, stderr);
    fflush(stderr);
    return true;
}

void EndSecretInput() {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
    fputc('\n', stderr);
}
