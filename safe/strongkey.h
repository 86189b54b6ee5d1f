// The key of a strong safe: Argon2id over the master password with the salt
// and costs stored in the safe's header. A derivation is costly on purpose,
// so the keys derived during a log-in are kept until ForgetStrongKeys (at
// every log-out) and a save or a load with the same password, salt and
// costs uses the kept key.
#pragma once
#include <stdint.h>

const uint32_t StrongSaltSize = 16;
const uint32_t StrongKeySize = 32;  // AES-256

struct StrongKeyParams {
    uint32_t memoryKiB = 0;  // Argon2 memory cost
    uint32_t passes = 0;     // Argon2 time cost
    uint32_t lanes = 0;      // Argon2 parallelism
    uint8_t salt[StrongSaltSize] = {};
};

// The costs a new strong safe gets: 64 MiB and enough passes for about half
// a second on a desktop machine of today (make bench measures it).
const uint32_t StrongDefaultMemoryKiB = 64 * 1024;
const uint32_t StrongDefaultPasses = 5;
const uint32_t StrongDefaultLanes = 1;
// What a header may ask for: a few times the defaults. A safe that asks for
// more is refused as damaged before any derivation, rather than tried for
// seconds with more memory than a desktop has to spare.
const uint32_t StrongMaxMemoryKiB = 256 * 1024;
const uint32_t StrongMaxPasses = 10;
const uint32_t StrongMaxLanes = 4;

// The costs NewStrongFormat gives, the defaults above unless a test lowers
// them for speed. They are also the floor: no save writes cheaper costs.
extern StrongKeyParams StrongNewSafeCosts;
// Whether any of the costs is below the floor.
bool BelowStrongFloor(const StrongKeyParams& params);
// Each cost raised to the floor where it is below it (the salt is kept).
void RaiseToStrongFloor(StrongKeyParams* params);

// Costs within the limits above, and the memory Argon2 needs for the lanes.
bool StrongParamsUsable(const StrongKeyParams& params);
// The given costs and a new salt from the system's random source.
bool NewStrongParams(uint32_t memoryKiB, uint32_t passes, uint32_t lanes, StrongKeyParams* params);
// How a derivation is waited for. It runs on a thread of its own while the
// caller's thread waits in TheShareOps.pause (safe/shareio.h), which a
// program may make handle its window's messages. begin and end (when not
// null) go round the wait; giveUp (when not null) is asked at every pause
// and, once it says the program is leaving, the derivation is left running
// and fails at once: the process may end with it under way.
struct StrongKeyWait {
    void (*begin)();
    void (*end)();
    bool (*giveUp)();
};
extern StrongKeyWait TheStrongKeyWait;
// The pause between two looks whether the derivation is done.
const uint32_t StrongKeyWaitPauseMs = 5;

// Argon2id, 32 bytes: a kept key when there is one for these arguments, else
// derived (on a thread of its own, see above) and kept. False for unusable
// parameters, when the library fails, or when the wait was given up.
bool DeriveStrongKey(const char* password, const StrongKeyParams& params, uint8_t key[StrongKeySize]);
// The same, always derived and never kept (what each guess costs).
bool DeriveStrongKeyAfresh(const char* password, const StrongKeyParams& params,
                           uint8_t key[StrongKeySize]);
// Wipes every kept key.
void ForgetStrongKeys();
// Wipes the key kept for these arguments, if any: one that opened nothing.
void ForgetStrongKey(const char* password, const StrongKeyParams& params);
// Whether a key is kept for these arguments.
bool StrongKeyKept(const char* password, const StrongKeyParams& params);
// The library set up once; false when it cannot be used.
bool StrongCryptoReady();
