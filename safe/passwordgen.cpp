// Uniform choice by rejection: a byte is used only when it falls below the
// largest multiple of the alphabet size that a byte can hold, so that every
// character has the same number of byte values behind it.
#include "safe/passwordgen.h"
#include "safe/securezero.h"

const char PasswordAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789"
    "!#$%&()*+,-./:;<=>?@[]^_{|}~";

static_assert(sizeof PasswordAlphabet - 1 == PasswordAlphabetSize, "alphabet size");

namespace {

const uint32_t AcceptBelow = 256 / PasswordAlphabetSize * PasswordAlphabetSize;
// A source that keeps giving only skipped bytes is broken, not unlucky: a
// fair one gives fewer than 20 usable bytes in this many with a chance far
// below 2^-1000.
const uint32_t MaxBytesDrawn = 4096;

}  // namespace

bool GeneratePassword(const RandomSource& source, char* out, uint32_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    if (capacity < GeneratedPasswordLength + 1 || !source.fill) return false;
    // Each round asks for as many bytes as characters are missing, so that
    // no byte of the source goes unused or unexamined.
    uint8_t batch[GeneratedPasswordLength];
    uint32_t made = 0;
    uint32_t drawn = 0;
    while (made < GeneratedPasswordLength && drawn < MaxBytesDrawn) {
        uint32_t want = GeneratedPasswordLength - made;
        if (!source.fill(source.context, batch, want)) break;
        drawn += want;
        for (uint32_t i = 0; i < want; ++i)
            if (batch[i] < AcceptBelow) out[made++] = PasswordAlphabet[batch[i] % PasswordAlphabetSize];
    }
    SecureZero(batch, sizeof batch);
    if (made < GeneratedPasswordLength) {
        SecureZero(out, made);
        out[0] = '\0';
        return false;
    }
    out[made] = '\0';
    return true;
}
