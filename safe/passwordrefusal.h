// A safe that did not open with the master password is not at once a safe
// under another master password: a sync client may be writing it in
// place, in several steps. The refusal is timed: only a whole record that
// has held the same bytes for SafeOtherPasswordSettleMs is taken for
// another master password, and the user is asked about it once.
#pragma once
#include <stdint.h>
#include "safe/safefile.h"

// How long a whole record that does not open with the master password must
// hold the same bytes before a look takes it for another master password.
const uint32_t SafeOtherPasswordSettleMs = 10000;

// A safe that did not open with the master password, whole or torn, that
// has held the same bytes for unchangedMs: another master password, or a
// file to look at again shortly.
enum RefusalVerdict { RefusalLookAgain, RefusalOtherPassword };
RefusalVerdict JudgeRefusal(bool whole, uint32_t unchangedMs);

// The bytes the safe held when it last refused the master password, since
// when it has held them, and whether the user has been asked about them.
struct PasswordRefusal {
    SafeDigest refused;
    uint32_t since = 0;
    bool told = false;
};
// The safe refused the master password holding digest, at now (on
// TheShareOps' clock): timed from now unless those are the bytes timed
// already.
void NoteRefusal(PasswordRefusal& refusal, const SafeDigest& digest, uint32_t now);
// Whether the safe, holding now, holds the refused bytes; and whether the
// user was asked about them already.
bool StillRefused(const PasswordRefusal& refusal, const SafeDigest& now);
bool RefusalTold(const PasswordRefusal& refusal, const SafeDigest& now);
// The verdict on the refusal at now, for a record that is whole or torn.
RefusalVerdict JudgeRefusalAt(const PasswordRefusal& refusal, bool whole, uint32_t now);
// The safe opened again (or the log-in ended): nothing is timed.
void ForgetRefusal(PasswordRefusal& refusal);
