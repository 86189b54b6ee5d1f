// Typing an entry: the checks before the first key, the wait for the window
// and the shortcut, and the keys one by one. The UTF-16 form of a field
// lives only in a buffer that is wiped before it is left.
#include "desktop/typingrule.h"
#include "safe/safefile.h"
#include "safe/securezero.h"

namespace {

const char TypingHotkeyName[] = "Global_Hotkey";

const char NoWindowText[] = "There is no other window to type into.";
const char TargetGoneText[] = "The window to type into has closed.\r\nNothing was typed.";
const char OwnWindowText[] =
    "Hushcabinet does not type into its own windows.\r\nBring the window that asks for the "
    "password to the front and try again.";
const char HigherRightsText[] =
    "That window belongs to a program running with higher rights than Hushcabinet, so "
    "Windows would not pass the keys on.\r\nNothing was typed.";
const char NotInFrontText[] =
    "The window to type into did not come to the front, or the keys of the shortcut were "
    "still held, for 2 seconds.\r\nNothing was typed.";
const char InterruptedText[] =
    "Typing stopped because another window came to the front.\r\nNothing more was typed.";
const char RefusedText[] = "Windows did not accept the keys.\r\nTyping stopped.";

// Until window is in front and the shortcut's keys are let go, or the limit.
TypingResult WaitUntilReady(const TypingDesktop& d, TypingWindow window) {
    uint32_t start = d.tickCount(d.context);
    for (;;) {
        if (!d.windowExists(d.context, window)) return TypingTargetGone;
        if (d.foreground(d.context) == window && !d.shortcutKeysDown(d.context)) return TypingDone;
        // Unsigned difference: right across the wrap of the tick count.
        if ((uint32_t)(d.tickCount(d.context) - start) >= TypingReadyLimitMs)
            return TypingNotInFront;
        d.pause(d.context, TypingPollMs);
    }
}

// Each key goes only while window is still the one in front: a key sent
// after the user moved on would land in whatever window is there now.
TypingResult BeforeKey(const TypingDesktop& d, TypingWindow window, uint32_t keyDelayMs) {
    if (keyDelayMs) d.pause(d.context, keyDelayMs);
    return d.foreground(d.context) == window ? TypingDone : TypingInterrupted;
}

TypingResult TypeText(const TypingDesktop& d, TypingWindow window, const char* text,
                      uint32_t keyDelayMs) {
    uint16_t units[FieldBufferSize];
    uint32_t count = d.toUtf16(d.context, text, units, FieldBufferSize);
    if (count > FieldBufferSize) count = FieldBufferSize;
    TypingResult result = TypingDone;
    for (uint32_t i = 0; i < count && result == TypingDone; ++i) {
        result = BeforeKey(d, window, keyDelayMs);
        if (result == TypingDone && !d.sendCharacter(d.context, units[i])) result = TypingRefused;
    }
    SecureZero(units, sizeof units);
    return result;
}

TypingResult TypeKey(const TypingDesktop& d, TypingWindow window, TypedKey key,
                     uint32_t keyDelayMs) {
    TypingResult result = BeforeKey(d, window, keyDelayMs);
    if (result == TypingDone && !d.sendKey(d.context, key)) result = TypingRefused;
    return result;
}

}  // namespace

bool HasHigherRights(ProcessRights target, ProcessRights own) {
    if (!target.known || !own.known) return true;
    return target.level > own.level;
}

TypingResult CheckTypingTarget(const TypingDesktop& d, TypingWindow window) {
    if (window == 0) return TypingNoWindow;
    if (!d.windowExists(d.context, window)) return TypingTargetGone;
    if (d.ownWindow(d.context, window)) return TypingOwnWindow;
    if (HasHigherRights(d.windowRights(d.context, window), d.ownRights(d.context)))
        return TypingHigherRights;
    return TypingDone;
}

TypingResult TypeEntry(const TypingDesktop& d, TypingWindow window, const char* user,
                       const char* password, TypingPlan plan, uint32_t keyDelayMs) {
    TypingResult result = CheckTypingTarget(d, window);
    if (result == TypingDone) result = WaitUntilReady(d, window);
    if (result != TypingDone) return result;
    if (plan == TypePasswordOnly) return TypeText(d, window, password, keyDelayMs);
    result = TypeText(d, window, user, keyDelayMs);
    if (result == TypingDone) result = TypeKey(d, window, TypedKeyTab, keyDelayMs);
    if (result == TypingDone) result = TypeText(d, window, password, keyDelayMs);
    if (result == TypingDone) result = TypeKey(d, window, TypedKeyEnter, keyDelayMs);
    return result;
}

const char* TypingResultText(TypingResult result) {
    switch (result) {
    case TypingNoWindow: return NoWindowText;
    case TypingTargetGone: return TargetGoneText;
    case TypingOwnWindow: return OwnWindowText;
    case TypingHigherRights: return HigherRightsText;
    case TypingNotInFront: return NotInFrontText;
    case TypingInterrupted: return InterruptedText;
    case TypingRefused: return RefusedText;
    case TypingDone: break;
    }
    return "";
}

int32_t ReadTypingHotkeySetting(SettingsStore& settings) {
    int32_t on = 1;
    settings.ReadNumber(TypingHotkeyName, &on, 1);
    return on != 0 ? 1 : 0;
}

void WriteTypingHotkeySetting(SettingsStore& settings, int32_t on) {
    settings.WriteNumber(TypingHotkeyName, on != 0 ? 1 : 0);
}
