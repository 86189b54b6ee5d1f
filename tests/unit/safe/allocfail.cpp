/*
 * Counts down a budget of successful mallocs while failing is set, then returns null and records
 * the size asked for; otherwise requests go to the real allocator.
 */
#include "allocfail.h"

extern "C" void* __real_malloc(size_t size);

namespace {
bool failing = false;
int remaining = 0;
size_t refusedSize = 0;
}  // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    if (failing) {
        // Tested before the decrement, so a budget of 0 refuses the very first request and the
        // count stays at 0.
        if (remaining == 0) {
            refusedSize = size;
            return nullptr;
        }
        --remaining;
    }
    return __real_malloc(size);
}

void FailAllocationsAfter(int allowed)
{
    remaining = allowed;
    refusedSize = 0;
    failing = true;
}

void AllowAllAllocations()
{
    failing = false;
}

size_t LastRefusedSize()
{
    return refusedSize;
}
