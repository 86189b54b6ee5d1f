// The clipboard claim: our copy is recognised by its sequence number alone.
#include "desktop/clipboardrule.h"

void ClaimClipboard(ClipboardClaim* claim, uint32_t sequence) {
    // Without a number nothing proves later that the text is still ours.
    claim->sequence = sequence;
    claim->held = sequence != 0;
}

bool ClipboardStillOurs(const ClipboardClaim& claim, uint32_t currentSequence) {
    return claim.held && currentSequence == claim.sequence;
}

void ReleaseClaim(ClipboardClaim* claim) {
    claim->held = false;
    claim->sequence = 0;
}
