// Wiping of secrets that the optimiser may not remove.
#pragma once
#include <stddef.h>

void SecureZero(void* p, size_t n);
