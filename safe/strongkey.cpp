/*
 * Turns a master password with a safe's salt and costs into a 32-byte key through libgcrypt's
 * Argon2id, and remembers recent keys so that a repeated request costs a hash instead of a
 * derivation. DeriveStrongKey looks through a fixed set of slots; on a miss it has a worker thread
 * derive the key, waits, and stores the result. Worker and waiter share one heap job, whose atomic
 * state decides which of them frees it. The slots have no lock and the worker never touches them.
 */
#include "safe/strongkey.h"

#include <gcrypt.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "safe/passwordgen.h"
#include "safe/securezero.h"
#include "safe/sha256.h"
#include "safe/shareio.h"
#include "safe/worker.h"

namespace {

// A log-in needs one key; a change of master password or of the format a
// second. A few more cover a tool or a test that opens several safes.
const int KeptKeyCount = 4;

// The password itself is not stored, only its salted hash. All-zero bytes make an unused slot, so
// wiping a slot also empties it.
struct KeptKey {
    bool used;
    StrongKeyParams params;
    uint8_t passwordHash[Sha256Size];  // of the salt and the password
    uint8_t key[StrongKeySize];
};

KeptKey keptKeys[KeptKeyCount];
int nextKept = 0;

// The costs must match as well as the salt, because the stored hash covers only salt and password:
// 5 and 6 passes over the same two give different keys.
bool SameParams(const StrongKeyParams& a, const StrongKeyParams& b) {
    return a.memoryKiB == b.memoryKiB && a.passes == b.passes && a.lanes == b.lanes &&
           memcmp(a.salt, b.salt, sizeof a.salt) == 0;
}

void HashPassword(const char* password, const StrongKeyParams& params, uint8_t out[Sha256Size]) {
    Sha256 hash;
    hash.Start();
    hash.Feed(params.salt, sizeof params.salt);
    hash.Feed(password, strlen(password));
    hash.Finish(out);
    SecureZero(&hash, sizeof hash);
}

// The result points into keptKeys and holds good only until that slot is wiped or refilled, so
// callers use it at once.
KeptKey* FindKept(const char* password, const StrongKeyParams& params) {
    uint8_t hash[Sha256Size];
    HashPassword(password, params, hash);
    KeptKey* found = nullptr;
    for (KeptKey& kept : keptKeys) {
        if (kept.used && SameParams(kept.params, params) && memcmp(kept.passwordHash, hash, sizeof hash) == 0)
            found = &kept;
    }
    SecureZero(hash, sizeof hash);
    return found;
}

// One derivation on a worker thread. Whoever of the worker and the waiter
// comes second (the worker finishing a job given up, the waiter taking a
// finished one) wipes and frees it.
enum JobState { JobRunning, JobDone, JobGivenUp };
// Allocated with passwordLength bytes beyond its size; password[1] already has room for the NUL,
// so a 10-byte password takes sizeof(DerivationJob) + 10.
struct DerivationJob {
    std::atomic<int> state;
    bool ok;
    StrongKeyParams params;
    uint8_t key[StrongKeySize];
    size_t passwordLength;
    char password[1];  // passwordLength bytes and a NUL
};

void FreeJob(DerivationJob* job) {
    SecureZero(job, sizeof(DerivationJob) + job->passwordLength);
    free(job);
}

void RunDerivation(void* context) {
    DerivationJob* job = static_cast<DerivationJob*>(context);
    job->ok = DeriveStrongKeyAfresh(job->password, job->params, job->key);
    // Must come before the exchange: once the state is JobDone the waiter may free the job.
    SecureZero(job->password, job->passwordLength);
    int running = JobRunning;
    // The exchange fails only when the waiter has set JobGivenUp; then nobody else will free the
    // job.
    if (!job->state.compare_exchange_strong(running, JobDone)) FreeJob(job);
}

// The derivation on a worker while this thread waits in the pause; done
// here when no worker can be started.
bool DeriveWhileWaiting(const char* password, const StrongKeyParams& params, uint8_t key[StrongKeySize]) {
    size_t length = strlen(password);
    DerivationJob* job = (DerivationJob*)malloc(sizeof(DerivationJob) + length);
    if (job == nullptr) return DeriveStrongKeyAfresh(password, params, key);
    new (&job->state) std::atomic<int>(JobRunning);
    job->ok = false;
    job->params = params;
    job->passwordLength = length;
    memcpy(job->password, password, length + 1);
    if (!StartWorker(RunDerivation, job)) {
        FreeJob(job);
        return DeriveStrongKeyAfresh(password, params, key);
    }
    if (TheStrongKeyWait.begin) TheStrongKeyWait.begin();
    bool done = false;
    // Small costs take a millisecond or two: looked at often at first.
    for (uint32_t looks = 0;; ++looks) {
        if (job->state.load() == JobDone) {
            done = true;
            break;
        }
        if (TheStrongKeyWait.giveUp && TheStrongKeyWait.giveUp()) {
            int running = JobRunning;
            // A failed exchange means the worker finished just before: the job is then this
            // thread's to free, and its result is used after all.
            done = !job->state.compare_exchange_strong(running, JobGivenUp);
            break;
        }
        // The first 20 pauses ask for 1 ms, later ones for 5 ms.
        TheShareOps.pause(looks < StrongKeyWaitPauseMs * 4 ? 1 : StrongKeyWaitPauseMs);
    }
    if (TheStrongKeyWait.end) TheStrongKeyWait.end();
    if (!done) return false;  // the worker frees it
    bool ok = job->ok;
    if (ok) memcpy(key, job->key, StrongKeySize);
    FreeJob(job);
    return ok;
}

}  // namespace

StrongKeyWait TheStrongKeyWait = {nullptr, nullptr, nullptr};

StrongKeyParams StrongNewSafeCosts = {StrongDefaultMemoryKiB, StrongDefaultPasses, StrongDefaultLanes, {}};

bool StrongCryptoReady() {
    static int state = 0;  // 0 not yet, 1 ready, -1 failed
    if (state == 0) {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            state = -1;
        } else {
            // Keys live in memory the program wipes itself; the library's
            // locked pool is not needed.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
            state = 1;
        }
    }
    return state == 1;
}

// Argon2 needs 8 KiB per lane, so 4 lanes need at least 32 KiB. The lane limit is tested first,
// which keeps 8 * lanes from overflowing on a value read from a file.
bool StrongParamsUsable(const StrongKeyParams& p) {
    return p.lanes >= 1 && p.lanes <= StrongMaxLanes && p.passes >= 1 && p.passes <= StrongMaxPasses &&
           p.memoryKiB >= 8 * p.lanes && p.memoryKiB <= StrongMaxMemoryKiB;
}

bool BelowStrongFloor(const StrongKeyParams& p) {
    const StrongKeyParams& floor = StrongNewSafeCosts;
    return p.memoryKiB < floor.memoryKiB || p.passes < floor.passes || p.lanes < floor.lanes;
}

// Each cost is raised by itself: 32768 KiB, 8 passes and 1 lane become 65536 KiB, 8 and 1 at the
// default floor. A raised cost means another key, so one kept for the old costs no longer matches.
void RaiseToStrongFloor(StrongKeyParams* p) {
    const StrongKeyParams& floor = StrongNewSafeCosts;
    if (p->memoryKiB < floor.memoryKiB) p->memoryKiB = floor.memoryKiB;
    if (p->passes < floor.passes) p->passes = floor.passes;
    if (p->lanes < floor.lanes) p->lanes = floor.lanes;
}

bool NewStrongParams(uint32_t memoryKiB, uint32_t passes, uint32_t lanes, StrongKeyParams* params) {
    params->memoryKiB = memoryKiB;
    params->passes = passes;
    params->lanes = lanes;
    RandomSource random = SystemRandomSource();
    return StrongParamsUsable(*params) && random.fill(random.context, params->salt, StrongSaltSize);
}

bool DeriveStrongKeyAfresh(const char* password, const StrongKeyParams& params,
                           uint8_t key[StrongKeySize]) {
    if (!StrongParamsUsable(params) || !StrongCryptoReady()) return false;
    // libgcrypt reads these by position: output length, passes, memory, lanes.
    unsigned long costs[4] = {StrongKeySize, params.passes, params.memoryKiB, params.lanes};
    gcry_kdf_hd_t kdf = nullptr;
    bool ok = gcry_kdf_open(&kdf, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, costs, 4, password, strlen(password),
                            params.salt, StrongSaltSize, nullptr, 0, nullptr, 0) == 0;
    ok = ok && gcry_kdf_compute(kdf, nullptr) == 0 && gcry_kdf_final(kdf, StrongKeySize, key) == 0;
    if (kdf != nullptr) gcry_kdf_close(kdf);
    if (!ok) SecureZero(key, StrongKeySize);
    return ok;
}

bool DeriveStrongKey(const char* password, const StrongKeyParams& params, uint8_t key[StrongKeySize]) {
    if (KeptKey* kept = FindKept(password, params)) {
        memcpy(key, kept->key, StrongKeySize);
        return true;
    }
    uint8_t hash[Sha256Size];
    HashPassword(password, params, hash);
    // Set up here, not on the worker.
    bool ok = StrongParamsUsable(params) && StrongCryptoReady() && DeriveWhileWaiting(password, params, key);
    if (ok) {
        // The slot is picked after the wait, because the pause may let other code run and store a
        // key meanwhile. Slots are refilled in turn: after index 3 comes 0, so a fifth key
        // replaces the first.
        KeptKey& slot = keptKeys[nextKept];
        nextKept = (nextKept + 1) % KeptKeyCount;
        slot.used = true;
        slot.params = params;
        memcpy(slot.passwordHash, hash, sizeof hash);
        memcpy(slot.key, key, StrongKeySize);
    }
    SecureZero(hash, sizeof hash);
    return ok;
}

void ForgetStrongKey(const char* password, const StrongKeyParams& params) {
    KeptKey* kept = FindKept(password, params);
    // Zeroing clears used too; nextKept stays, so the slot is refilled only when its turn comes.
    if (kept != nullptr) SecureZero(kept, sizeof *kept);
}

bool StrongKeyKept(const char* password, const StrongKeyParams& params) {
    return FindKept(password, params) != nullptr;
}

void ForgetStrongKeys() {
    SecureZero(keptKeys, sizeof keptKeys);
    nextKept = 0;
}
