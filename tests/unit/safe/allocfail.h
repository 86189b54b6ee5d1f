// Makes the C heap refuse requests, for testing failure paths. Works where
// the test executable is linked with --wrap=malloc (HC_ALLOC_FAILURES).
#pragma once
#include <stddef.h>

// The next `allowed` allocations succeed; every later one fails until
// AllowAllAllocations().
void FailAllocationsAfter(int allowed);
void AllowAllAllocations();
// Size of the most recent refused request.
size_t LastRefusedSize();

// Scope guard: allocations fail from `allowed` on while it lives.
struct AllocationFailures {
    explicit AllocationFailures(int allowed) { FailAllocationsAfter(allowed); }
    ~AllocationFailures() { AllowAllAllocations(); }
    AllocationFailures(const AllocationFailures&) = delete;
    AllocationFailures& operator=(const AllocationFailures&) = delete;
};
