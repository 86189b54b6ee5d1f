/*
 * Folds the password into a fixed seed by XOR in four passes, then masks the result. Both
 * positions carry over between passes, so changing their order or the skips changes the derived
 * keys.
 */
#include "safe/safekey.h"

#include <string.h>

#include "safe/securezero.h"

const uint8_t SafeKeySeed[16] = {
    0x3A, 0x91, 0x5C, 0xE7, 0x08, 0x6B, 0xD2, 0x4F, 0xA5, 0x1E, 0x73, 0xC9, 0x2D, 0xB6, 0x80, 0x54,
};

namespace {

// Walks the password round and round; an empty password reads as zeros.
struct PasswordReader {
    const uint8_t* bytes;
    size_t length;
    size_t position;

    uint8_t Next() {
        // Also keeps the modulo below from dividing by zero.
        if (length == 0) return 0;
        uint8_t b = bytes[position];
        position = (position + 1) % length;
        return b;
    }
};

struct KeyWriter {
    uint8_t* key;
    unsigned position;

    void Step(uint8_t v) {
        key[position] ^= v;
        position = (position + 1) % 16;
    }
    // XOR with zero leaves the key unchanged, so only the position moves.
    void Skip(unsigned steps) {
        while (steps--) Step(0);
    }
};

}  // namespace

void DeriveSafeKey(const char* password, uint8_t key[16]) {
    memcpy(key, SafeKeySeed, 16);
    PasswordReader reader = {reinterpret_cast<const uint8_t*>(password), strlen(password), 0};
    KeyWriter writer = {key, 0};
    // At least 16 and at least the password's length, so each later pass reaches every key byte
    // and reads the whole password.
    const size_t mixSteps = 16 + reader.length;

    for (unsigned i = 0; i < 16; ++i) writer.Step(reader.Next());
    writer.Skip(5);
    for (unsigned i = 0; i < 16; ++i) writer.Step(uint8_t(reader.Next() << 5));
    // From key byte 5, 13 steps wrap to 18 % 16 = 2.
    writer.Skip(13);
    for (size_t j = 0; j < mixSteps; ++j) writer.Step(uint8_t(reader.Next() >> ((j % 4) + 1)));
    writer.Skip(7);
    for (size_t k = 0; k < mixSteps; ++k) writer.Step(uint8_t(reader.Next() << ((k % 4) + 1)));

    for (unsigned i = 0; i < 16; ++i) key[i] &= 0xAA;

    SecureZero(&reader, sizeof reader);
    SecureZero(&writer, sizeof writer);
}
