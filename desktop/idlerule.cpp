// The idle log-out's setting and clock arithmetic.
#include "desktop/idlerule.h"

namespace {
const char IdleMinutesName[] = "Idle_Minutes";
const char LogOutWhenHiddenName[] = "Logout_On_Hide";
}

int32_t ClampIdleMinutes(int32_t minutes) {
    if (minutes < 0) return 0;
    if (minutes > MaxIdleMinutes) return MaxIdleMinutes;
    return minutes;
}

int32_t ReadIdleMinutes(SettingsStore& settings) {
    int32_t minutes = DefaultIdleMinutes;
    settings.ReadNumber(IdleMinutesName, &minutes, DefaultIdleMinutes);
    // A stored -3 reads as 0, which turns the idle log-out off; 2000 reads as 1440.
    return ClampIdleMinutes(minutes);
}

void WriteIdleMinutes(SettingsStore& settings, int32_t minutes) {
    settings.WriteNumber(IdleMinutesName, ClampIdleMinutes(minutes));
}

bool ReadLogOutWhenHidden(SettingsStore& settings) {
    return settings.ReadFlag(LogOutWhenHiddenName, false);
}

void WriteLogOutWhenHidden(SettingsStore& settings, bool on) {
    settings.WriteNumber(LogOutWhenHiddenName, on ? 1 : 0);
}

int32_t ToggledIdleMinutes(int32_t current, int32_t remembered) {
    if (current != 0) return 0;
    // Clamped before the test, so a negative remembered value becomes 0 and falls to the default
    // of 5.
    remembered = ClampIdleMinutes(remembered);
    return remembered != 0 ? remembered : DefaultIdleMinutes;
}

bool IdleTimeReached(uint32_t now, uint32_t lastInput, int32_t minutes, uint32_t minuteMs) {
    // Must come before the cast below, which would turn a negative count into a huge one.
    if (minutes <= 0) return false;
    // Unsigned difference: right across the wrap of the tick count.
    uint64_t elapsed = (uint32_t)(now - lastInput);
    // Five minutes of 60000 ms are reached at exactly 300000 ms; the 64-bit product cannot wrap,
    // however long minuteMs is.
    return elapsed >= (uint64_t)(uint32_t)minutes * minuteMs;
}
