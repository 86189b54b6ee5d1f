// Console handling of safetool on Windows.
#include "tools/safetool/console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

namespace {
DWORD savedMode;
UINT savedInputCodePage;

void RestoreInputCodePage() { SetConsoleCP(savedInputCodePage); }
}  // namespace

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
