// Which clipboard text is the program's own: the sequence number the
// clipboard had right after the program's last copy. The clipboard is
// emptied only while it still has that number, so text that another program
// put there later is never thrown away. How long a copy stays is the
// "Clipboard_Seconds" row of settings/settingstable.h.
#pragma once
#include <stdint.h>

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
