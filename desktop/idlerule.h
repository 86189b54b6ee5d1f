// The rules of the idle log-out that need no window: the "Idle_Minutes"
// setting, the on/off toggle and when enough time without input has passed.
#pragma once
#include <stdint.h>
#include "settings/settingsstore.h"

const int32_t DefaultIdleMinutes = 5;
const int32_t MaxIdleMinutes = 1440;  // a day
const uint32_t MillisecondsPerMinute = 60000;

// Into 0..MaxIdleMinutes; 0 means never.
int32_t ClampIdleMinutes(int32_t minutes);
// "Idle_Minutes" through the store (local machine, current user, default),
// clamped.
int32_t ReadIdleMinutes(SettingsStore& settings);
void WriteIdleMinutes(SettingsStore& settings, int32_t minutes);

// "Logout_On_Hide" through the store, off by default; written as 0 or 1.
bool ReadLogOutWhenHidden(SettingsStore& settings);
void WriteLogOutWhenHidden(SettingsStore& settings, bool on);

// "Log Out When Idle" pressed: off when on, else the remembered non-zero
// value, else the default.
int32_t ToggledIdleMinutes(int32_t current, int32_t remembered);

// True when minutes (non-zero) of minuteMs each have passed since the tick
// count lastInput; tick counts wrap after 49.7 days.
bool IdleTimeReached(uint32_t now, uint32_t lastInput, int32_t minutes, uint32_t minuteMs);
