// Random passwords for new accounts: letters, digits and punctuation drawn
// uniformly from a source of random bytes. The source is a seam: the
// program uses the system's cryptographic generator, tests a seeded one.
#pragma once
#include <stdint.h>

// Fills out with count random bytes; false when it cannot.
struct RandomSource {
    bool (*fill)(void* context, uint8_t* out, uint32_t count);
    void* context;
};

// The characters a generated password is made of, NUL-terminated.
extern const char PasswordAlphabet[];
const uint32_t PasswordAlphabetSize = 90;
const uint32_t GeneratedPasswordLength = 20;

// The system's cryptographic generator (BCryptGenRandom on Windows, the
// kernel's on POSIX systems).
RandomSource SystemRandomSource();

// Writes GeneratedPasswordLength characters and a NUL into out, which has
// room for capacity bytes. False, with out empty, when capacity is too
// small or the source fails; nothing of the source's bytes stays behind.
bool GeneratePassword(const RandomSource& source, char* out, uint32_t capacity);
