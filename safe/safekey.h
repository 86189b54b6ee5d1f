// The cipher key of a safe, derived from its master password.
#pragma once
#include <stdint.h>

extern const uint8_t SafeKeySeed[16];
void DeriveSafeKey(const char* password, uint8_t key[16]);
