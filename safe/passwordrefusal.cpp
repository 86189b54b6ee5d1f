/*
 * Times how long a safe has held the bytes it refused the master password with. Noting different
 * bytes restarts the time; judging compares it with the settle time.
 */
#include "safe/passwordrefusal.h"

RefusalVerdict JudgeRefusal(bool whole, uint32_t unchangedMs) {
    if (!whole || unchangedMs < SafeOtherPasswordSettleMs) return RefusalLookAgain;
    return RefusalOtherPassword;
}

void NoteRefusal(PasswordRefusal& refusal, const SafeDigest& digest, uint32_t now) {
    if (SameDigest(digest, refusal.refused)) return;
    refusal.refused = digest;
    refusal.since = now;
    refusal.told = false;
}

bool StillRefused(const PasswordRefusal& refusal, const SafeDigest& now) {
    return refusal.refused.known && SameDigest(now, refusal.refused);
}

bool RefusalTold(const PasswordRefusal& refusal, const SafeDigest& now) {
    return refusal.told && SameDigest(now, refusal.refused);
}

// Unsigned subtraction stays right when the clock wraps: since 0xFFFFFF00 and now 0x2000 give 8448
// ms, still too early.
RefusalVerdict JudgeRefusalAt(const PasswordRefusal& refusal, bool whole, uint32_t now) {
    return JudgeRefusal(whole, now - refusal.since);
}

void ForgetRefusal(PasswordRefusal& refusal) {
    refusal.refused = SafeDigest();
    refusal.told = false;
}
