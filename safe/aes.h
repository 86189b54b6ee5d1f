// AES-128 (FIPS-197) on single 16-byte blocks, electronic codebook.
#pragma once
#include <stdint.h>
#include <stddef.h>

enum CipherDirection : uint32_t { CipherEncrypt = 0, CipherDecrypt = 1 };

struct SafeCipher {
    uint32_t direction;
    uint32_t rounds;
    uint32_t encryptKeys[60];
    uint32_t decryptKeys[60];
};

void SetupCipher(SafeCipher* cipher, const uint8_t key[16], uint32_t keyBits, CipherDirection direction);
void EncryptBlock(const SafeCipher* cipher, const uint8_t in[16], uint8_t out[16]);
void DecryptBlock(const SafeCipher* cipher, const uint8_t in[16], uint8_t out[16]);
// Many independent blocks at once (ECB); in and out may be the same buffer.
void EncryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks);
void DecryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks);
// DecryptBlocks, returning Crc32(crc, out, 16 * blocks) (safe/crc32.h) of
// the decrypted bytes: in one pass where the processor allows.
uint32_t DecryptBlocksWithCrc32(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks,
                                uint32_t crc);

// Which form runs: the processor's AES instructions when present, else the
// portable tables. Tests force the portable form to check both.
bool CpuHasAesInstructions();
void UseAesInstructions(bool use);  // ignored when the processor lacks them
