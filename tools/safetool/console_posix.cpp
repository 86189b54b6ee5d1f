// Console handling of safetool on POSIX systems.
#include "tools/safetool/console.h"

#include <stdio.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Filled by BeginSecretInput and put back by EndSecretInput, which therefore may run only after
// BeginSecretInput returned true.
struct termios savedTerminal;
}

bool UseUtf8Arguments(int*, char***) { return true; }

void UseBinaryStreams() {}

void UseAnsiConsoleInput() {}

bool BeginSecretInput(const char* prompt) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    // TCSAFLUSH discards what was typed before the switch, so the prompt is printed only after it.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return false;
    fputs(prompt, stderr);
    fflush(stderr);
    return true;
}

void EndSecretInput() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    fputc('\n', stderr);
}
