// SHA-256 (FIPS 180-4), fed in pieces. It tells whether a safe file still
// holds exactly the bytes it held before without keeping those bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

const size_t Sha256Size = 32;

struct Sha256 {
    uint32_t state[8];
    uint64_t length;  // bytes fed so far
    uint8_t block[64];
    size_t used;      // bytes waiting in block

    void Start();
    void Feed(const void* p, size_t n);
    // The digest of everything fed; the object must be started again after.
    void Finish(uint8_t out[Sha256Size]);
};
