// The entries of the benchmark's safe: varied, realistic and the same on
// every run (a fixed seed), with no tab, CR or LF in any field but the notes.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct BenchEntry {
    std::string description;
    std::string user;
    std::string password;
    std::string webAddress;  // empty in a 1.0 safe's entries
    std::string notes;       // UTF-8 with LF line breaks, as the user wrote them
};

std::vector<BenchEntry> MakeBenchEntries(int count, uint32_t seed);
// The entries of a strong safe: those of MakeBenchEntries, each with an
// https address of 20 to 40 characters, every third with notes of one to
// four lines, and some descriptions, user names and passwords beyond ASCII
// (Cyrillic, Greek, CJK, accents, an emoji). All UTF-8.
std::vector<BenchEntry> MakeStrongBenchEntries(int count, uint32_t seed);

// strcmp on unsigned bytes, the order the list sorts by.
int CompareBytes(const std::string& a, const std::string& b);
