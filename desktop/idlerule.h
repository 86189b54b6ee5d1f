// The rules of the idle log-out that need no window: the on/off toggle and
// when enough time without input has passed. The "Idle_Minutes" setting is
// a row of settings/settingstable.h.
#pragma once
#include <stdint.h>

const uint32_t MillisecondsPerMinute = 60000;

// "Log Out When Idle" pressed: off when on, else the remembered non-zero
// value (kept within the setting's range), else the setting's default.
int32_t ToggledIdleMinutes(int32_t current, int32_t remembered);

// True when minutes (non-zero) of minuteMs each have passed since the tick
// count lastInput; tick counts wrap after 49.7 days.
bool IdleTimeReached(uint32_t now, uint32_t lastInput, int32_t minutes, uint32_t minuteMs);
