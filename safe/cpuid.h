// Processor feature flags, for choosing an instruction-set form at run time.
#pragma once
#include <stdint.h>

// The feature bits that leaf 1 of the CPUID instruction returns in ECX
// (0 on other processors).
uint32_t CpuFeatureFlagsEcx();

const uint32_t CpuPclmul = 1u << 1;
const uint32_t CpuSsse3 = 1u << 9;
const uint32_t CpuSse41 = 1u << 19;
const uint32_t CpuAes = 1u << 25;
