/*
 * Reads the ECX word of CPUID leaf 1 through the helper that the compiler offers, and gives 0 on
 * processors of other kinds.
 */
#include "safe/cpuid.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#if defined(__GNUC__) || defined(__clang__)
#include <cpuid.h>
#else
#include <intrin.h>
#endif

uint32_t CpuFeatureFlagsEcx() {
#if defined(__GNUC__) || defined(__clang__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid gives 0 when leaf 1 is not supported, which then reads as no features.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return ecx;
#else
    int regs[4];
    __cpuid(regs, 1);
    return uint32_t(regs[2]);
#endif
}

#else

uint32_t CpuFeatureFlagsEcx() { return 0; }

#endif
