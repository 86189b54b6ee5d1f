// The AES-NI form of the cipher, for aes.cpp. Call only when
// AesNiAvailable() says the processor has the instructions.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "safe/aes.h"

bool AesNiAvailable();
// Fills encryptKeys (and decryptKeys for a decryption context) with the same
// words as the portable expansion.
void AesNiExpandKey(SafeCipher* cipher, const uint8_t key[16], bool decrypt);
void AesNiEncryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks);
void AesNiDecryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks);
// DecryptBlocks and the CRC-32 of what it wrote, chained from crc.
uint32_t AesNiDecryptBlocksWithCrc32(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks,
                                     uint32_t crc);
// Runs of eight blocks or more use the 256-bit instructions where the
// processor and the build have them; tests turn that off to check the
// 128-bit path on the same machine.
void AesNiAllowWide(bool allow);
