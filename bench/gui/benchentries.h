// The entries of the benchmark's safe: varied, realistic and the same on
// every run (a fixed seed), with no tab, CR or LF in any field.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct BenchEntry {
    std::string description;
    std::string user;
    std::string password;
};

std::vector<BenchEntry> MakeBenchEntries(int count, uint32_t seed);

// strcmp on unsigned bytes, the order the list sorts by.
int CompareBytes(const std::string& a, const std::string& b);
