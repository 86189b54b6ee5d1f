#include "safe/securezero.h"

#include <stdlib.h>
#include <string.h>

void SecureZero(void* p, size_t n) {
    if (!p || n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    // The empty statement claims to read the memory, so the store before it
    // cannot be treated as dead, even when the buffer is freed right after.
    memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
    while (n--) *bytes++ = 0;
#endif
}

void WipeAndFree(void* p, size_t n) {
    if (p == nullptr) return;
    SecureZero(p, n);
    free(p);
}

void WipeAndFreeText(char* text) {
    if (text != nullptr) WipeAndFree(text, strlen(text));
}

namespace {
const size_t StackScrubBytes = 256 * 1024;
}

// Never inlined: the area must lie below the caller's own frame.
__attribute__((noinline)) void ScrubStack() {
    char area[StackScrubBytes];
    SecureZero(area, sizeof area);
}
