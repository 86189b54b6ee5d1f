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

namespace {
const char ClipboardSecondsName[] = "Clipboard_Seconds";
}

int32_t ClampClipboardSeconds(int32_t seconds) {
    if (seconds < LeastClipboardSeconds) return LeastClipboardSeconds;
    if (seconds > MostClipboardSeconds) return MostClipboardSeconds;
    return seconds;
}

int32_t ReadClipboardSeconds(SettingsStore& settings) {
    int32_t seconds = DefaultClipboardSeconds;
    settings.ReadNumber(ClipboardSecondsName, &seconds, DefaultClipboardSeconds);
    return ClampClipboardSeconds(seconds);
}

void WriteClipboardSeconds(SettingsStore& settings, int32_t seconds) {
    settings.WriteNumber(ClipboardSecondsName, ClampClipboardSeconds(seconds));
}
