// ASCII letters without their case, as file, device and column names are
// matched.
#pragma once
#include <stddef.h>

// Whether the n bytes at a and at b are the same but for the case of the
// letters A to Z. It stops at the first difference, so a shorter text ends
// the comparison at its terminator.
bool SameAsciiLetters(const char* a, const char* b, size_t n);
