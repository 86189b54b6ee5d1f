/*
 * Compares text byte by byte, folding A to Z to lower case and leaving other bytes alone.
 */
#include "safe/asciitext.h"

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

}  // namespace

bool SameAsciiLetters(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}
