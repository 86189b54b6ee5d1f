// The memory of a program under Wine, read from outside. A Windows process
// under Wine is a Linux process; its /proc/PID/maps and /proc/PID/mem are
// reached through the Z: drive. The Wine server opens those files, so the
// tests must run as a user who may read other processes' memory (root in
// CI). Every readable region is searched: the Windows heaps and stacks as
// well as what Wine's own Linux libraries hold.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

// The Linux process id of the Wine process started from the program at
// exePath (a Windows path, as StartProcess was given it); 0 when none is
// found.
DWORD LinuxPidOfProgram(const std::string& exePath);

// One place where a piece of a text lies: as many of its characters as
// follow each other there, at least the fragment length of the scan. A heap
// block that was freed keeps most of what it held, so a piece counts as
// much as the whole.
struct MemoryHit {
    std::string text;     // the text looked for
    bool wide;            // found as UTF-16 (little-endian), else as 8-bit text
    uint64_t address;
    size_t from, length;  // the characters of text found there
    std::string region;   // its line of /proc/PID/maps
    std::string around;   // the bytes around it, unprintable ones as '.'
};

struct MemoryScan {
    bool read;            // the memory could be read at all
    uint64_t bytesRead;
    std::vector<MemoryHit> hits;
    // Places that hold the whole text, or any piece of it.
    int Whole(const std::string& text, bool wide) const;
    int Pieces(const std::string& text) const;
    std::string Describe() const;
};

// Looks in every readable region of the process for every run of
// fragmentLength characters of each text (as its bytes in the ANSI code
// page, and as UTF-16 converted from the ANSI code page). The texts should
// be random enough that no such run of them occurs by chance.
MemoryScan ScanProcessMemory(DWORD linuxPid, const std::vector<std::string>& texts,
                             size_t fragmentLength = 8);
