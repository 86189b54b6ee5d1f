// Typing an entry into another program's window as keystrokes: whether a
// window may be typed into, when the first key may go, and the keys
// themselves, each checked against the window in front. The desktop is
// reached only through the table below: the Win32 one in the program, a
// scripted one in tests. Also the "Global_Hotkey" setting.
#pragma once
#include <stdint.h>
#include "settings/settingsstore.h"

// A top-level window as a number; 0 is no window.
typedef uintptr_t TypingWindow;

// The integrity level of a process (its token's mandatory label); known is
// false when it could not be read.
struct ProcessRights {
    bool known;
    uint32_t level;
};

enum TypedKey { TypedKeyTab, TypedKeyEnter };

struct TypingDesktop {
    void* context;
    TypingWindow (*foreground)(void* context);
    bool (*windowExists)(void* context, TypingWindow window);
    // The window belongs to this process.
    bool (*ownWindow)(void* context, TypingWindow window);
    ProcessRights (*windowRights)(void* context, TypingWindow window);
    ProcessRights (*ownRights)(void* context);
    // Any key of the shortcut that asked for the typing is still held.
    bool (*shortcutKeysDown)(void* context);
    uint32_t (*tickCount)(void* context);
    void (*pause)(void* context, uint32_t ms);
    // The text, in the ANSI code page, as UTF-16 units into out (capacity
    // units, room for a terminator included); the number of units, 0 when
    // the text is empty or cannot be converted.
    uint32_t (*toUtf16)(void* context, const char* text, uint16_t* out, uint32_t capacity);
    // One UTF-16 unit as a character, or a key, pressed and let go; false
    // when the system refused it.
    bool (*sendCharacter)(void* context, uint16_t unit);
    bool (*sendKey)(void* context, TypedKey key);
};

enum TypingResult {
    TypingDone,
    TypingNoWindow,      // there is no window to type into
    TypingTargetGone,    // it closed before the first key
    TypingOwnWindow,     // it is one of the program's own
    TypingHigherRights,  // its process runs with rights above ours
    TypingNotInFront,    // not in front, or the shortcut still held, in time
    TypingInterrupted,   // another window came to the front while typing
    TypingRefused        // the system did not take a key
};

// What is typed: the user name, Tab, the password and Enter; or the
// password alone.
enum TypingPlan { TypeUserAndPassword, TypePasswordOnly };

// How long the first key waits for the window to be in front and the
// shortcut's keys to be let go, and how often it looks.
const uint32_t TypingReadyLimitMs = 2000;
const uint32_t TypingPollMs = 10;

// Keys sent to a process with higher rights than ours are dropped without a
// word, so a level that cannot be read counts as higher.
bool HasHigherRights(ProcessRights target, ProcessRights own);

// Whether window may be typed into at all: TypingDone, or why not.
TypingResult CheckTypingTarget(const TypingDesktop& desktop, TypingWindow window);

// Checks the window, waits until it is in front with the shortcut's keys
// let go, then types the plan's fields, each key only while window is
// still the one in front. keyDelayMs (0 normally) passes before each key.
// Nothing is sent unless the result is TypingDone, TypingInterrupted or
// TypingRefused; these two stop at once, with nothing more sent.
TypingResult TypeEntry(const TypingDesktop& desktop, TypingWindow window, const char* user,
                       const char* password, TypingPlan plan, uint32_t keyDelayMs);

// What the user is told about a result other than TypingDone.
const char* TypingResultText(TypingResult result);

// "Global_Hotkey": 1 when Ctrl+Alt+A types (the default), 0 when it is off;
// any stored number but 0 is on.
int32_t ReadTypingHotkeySetting(SettingsStore& settings);
void WriteTypingHotkeySetting(SettingsStore& settings, int32_t on);
