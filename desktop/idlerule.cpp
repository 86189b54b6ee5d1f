// The idle log-out's toggle and clock arithmetic.
#include "desktop/idlerule.h"
#include "settings/settingstable.h"

int32_t ToggledIdleMinutes(int32_t current, int32_t remembered) {
    if (current != 0) return 0;
    remembered = ClampSetting(SettingIdleMinutes, remembered);
    return remembered != 0 ? remembered : SettingDefault(SettingIdleMinutes);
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
