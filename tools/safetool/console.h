// The standard streams of safetool: bytes pass unchanged, and a password
// typed at a terminal is not echoed.
#pragma once

// On Windows, the arguments as Windows holds them (UTF-16), in UTF-8 like
// every path of the program, in place of the code page's form the C
// runtime made, so that a path outside the code page names its file; false
// when they cannot be had. Elsewhere argv stays as it is.
bool UseUtf8Arguments(int* argc, char*** argv);
// Puts standard input and output in binary mode where the platform has one.
void UseBinaryStreams();
// When standard input is a Windows console, what is typed there reaches the
// tool in the ANSI code page (the program's), not the console's own, until
// the tool exits. Elsewhere nothing changes.
void UseAnsiConsoleInput();
// When standard input is a terminal: prompts on standard error and turns the
// echo off, returning true. Otherwise does nothing and returns false.
bool BeginSecretInput(const char* prompt);
// Turns the echo back on after BeginSecretInput returned true.
void EndSecretInput();
