// Time spans that the end-to-end tests shorten through the environment, so
// that they need not wait minutes. Nothing else sets these variables.
#pragma once
#include <stdint.h>

// The positive whole number of milliseconds in the variable, into out;
// false (out untouched) when it is missing, too long or not positive.
bool ReadTestMilliseconds(const char* variable, uint32_t* out);
