// Which clipboard text is the program's own: the sequence number the
// clipboard had right after the program's last copy. The clipboard is
// emptied only while it still has that number, so text that another program
// put there later is never thrown away.
#pragma once
#include <stdint.h>
#include "settings/settingsstore.h"

// "Clipboard_Seconds": how long a copy stays on the clipboard, 12 by
// default, kept within 5 to 300 when read.
const int32_t DefaultClipboardSeconds = 12;
const int32_t LeastClipboardSeconds = 5;
const int32_t MostClipboardSeconds = 300;
int32_t ClampClipboardSeconds(int32_t seconds);
int32_t ReadClipboardSeconds(SettingsStore& settings);
void WriteClipboardSeconds(SettingsStore& settings, int32_t seconds);

struct ClipboardClaim {
    uint32_t sequence;  // after our copy; 0: the system gave none
    bool held;
};

// After a copy: sequence is the clipboard's number once it was closed.
void ClaimClipboard(ClipboardClaim* claim, uint32_t sequence);
// True when the clipboard, now at currentSequence, still holds our copy.
bool ClipboardStillOurs(const ClipboardClaim& claim, uint32_t currentSequence);
// After a clear, or once another text has replaced ours.
void ReleaseClaim(ClipboardClaim* claim);
