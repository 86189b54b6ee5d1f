// The standard streams of safetool: bytes pass unchanged, and a password
// typed at a terminal is not echoed.
#pragma once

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
