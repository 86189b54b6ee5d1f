// Typing an entry into another program's window as keystrokes: whether a
// window may be typed into, when the first key may go, and the keys
// themselves, each checked against the window in front and the control
// with the focus in it. The desktop is reached only through the table
// below: the Win32 one in the program, a scripted one in tests. Also which
// entries a window's title names and whether the global key was a
// character of the keyboard layout.
#pragma once
#include <stdint.h>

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
    // The text, in UTF-8 as the entries hold it, as UTF-16 units into out (capacity
    // units, room for a terminator included); the number of units, 0 when
    // the text is empty or cannot be converted.
    uint32_t (*toUtf16)(void* context, const char* text, uint16_t* out, uint32_t capacity);
    // One UTF-16 unit as a character, or a key, pressed and let go; false
    // when the system refused it.
    bool (*sendCharacter)(void* context, uint16_t unit);
    bool (*sendKey)(void* context, TypedKey key);
    // The control with the keyboard focus in window's thread while window
    // is the active window there (window itself when it has no controls);
    // 0 when it has none.
    TypingWindow (*focusIn)(void* context, TypingWindow window);
    // Returns once window has handled what was sent to it so far, as far
    // as can be seen from outside; false when it did not answer in time.
    bool (*settle)(void* context, TypingWindow window);
    // The window's title in UTF-16 into out (capacity units, room for a
    // terminator included); its length.
    uint32_t (*title)(void* context, TypingWindow window, uint16_t* out, uint32_t capacity);
};

enum TypingResult {
    TypingDone,
    TypingNoWindow,      // there is no window to type into
    TypingTargetGone,    // it closed before the first key
    TypingOwnWindow,     // it is one of the program's own
    TypingHigherRights,  // its process runs with rights above ours
    TypingNotInFront,    // not in front, or the shortcut still held, in time
    TypingInterrupted,   // another window came to the front while typing
    TypingFocusMoved,    // the focus left the control it was in while typing
    TypingNoAnswer,      // the window stopped handling the keys
    TypingTargetClosed,  // it closed while typing
    TypingTitleChanged,  // its title changed after the entry was chosen for it
    TypingRefused,       // the system did not take a key
    TypingNoEntry        // the entry could not be read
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

// How far a typing came: the characters of each field, and the two keys.
struct TypingProgress {
    TypingPlan plan;
    uint32_t userLength, userTyped;
    uint32_t passwordLength, passwordTyped;
    bool tabTyped, enterTyped;
};

// Checks the window, waits until it is in front with the shortcut's keys
// let go and the focus settled in one of its controls (focus, when not 0
// and still there, is the one it must come back to), then types the plan's
// fields one key at a time. Before each key window must have handled the
// one before (so that a window it opens in answer is seen) and still be in
// front with the focus in that same control and the title it had when
// the typing began; the Tab after the user name
// moves the focus on, and the password goes to the control that has it
// then. Nothing is sent unless the result is TypingDone, TypingInterrupted,
// TypingFocusMoved, TypingNoAnswer, TypingTargetClosed, TypingTitleChanged
// or TypingRefused; these stop at once, with nothing more sent. progress
// (when not null) says how far it came.
TypingResult TypeEntry(const TypingDesktop& desktop, TypingWindow window, TypingWindow focus,
                       const char* user, const char* password, TypingPlan plan,
                       TypingProgress* progress);

// The longest title compared, in UTF-16 units.
const uint32_t TypingTitleCapacity = 256;

// The reason for a result other than TypingDone, on its own.
const char* TypingResultText(TypingResult result);
// What the user is told about a result other than TypingDone: the reason
// and, when keys went, what was typed and where it stopped, never the text
// itself. Empty for TypingDone.
void TypingReport(TypingResult result, const TypingProgress& progress, char* out,
                  uint32_t capacity);

// Comparing a window's title with the entries' descriptions, in UTF-16:
// the letter case and letter rules of the system in use.
struct TitleRules {
    void* context;
    // Each unit to upper case in place, without folding widths or
    // compatibility forms.
    void (*upper)(void* context, uint16_t* text, uint32_t length);
    bool (*letterOrDigit)(void* context, uint16_t unit);
};

// Descriptions shorter than this never match a title.
const uint32_t ShortestMatchingDescription = 3;
// Whether title names description: the description stands in the title as
// whole words, in any letter case, bounded by the title's ends or by units
// that are neither letters nor digits. A description shorter than
// ShortestMatchingDescription, with no letter or digit, or holding "?" or
// U+FFFD (what a conversion puts for a character it could not keep) never
// matches; nor does an empty one (a description that could not be
// converted is given as empty).
bool TitleNamesDescription(const TitleRules& rules, const uint16_t* title, uint32_t titleLength,
                           const uint16_t* description, uint32_t descriptionLength);
// The positions in [0, count) of the descriptions title names, in their
// order, into positions (room for count); their number. *closest is the
// position among them (an index into positions) of the longest, the first
// of equals; 0 when none matches.
uint32_t DescriptionsNamedIn(const TitleRules& rules, const uint16_t* title, uint32_t titleLength,
                             const uint16_t* const* descriptions, const uint32_t* lengths,
                             uint32_t count, uint32_t* positions, uint32_t* closest);

// The global key as the keyboard in front sees it: whether the right Alt
// (AltGr) was down, and what the layout of the window in front makes of
// the letter with the keys held (ToUnicodeEx): layoutCount > 0 characters
// in layoutChars, < 0 a dead key, 0 nothing.
struct HotkeyKeys {
    bool rightAltDown;
    int layoutCount;
    uint16_t layoutChars[4];
};
// Whether the global key may type an entry. False when the keys were a
// character of the layout (a printable one, not the control character that
// Ctrl makes of a letter) or AltGr was down: then nothing of the safe is
// typed, and the characters the key makes (none for a dead key or with
// AltGr but no character) go to passOn (room for 4), their number in
// *passOnCount.
bool HotkeyMayType(const HotkeyKeys& keys, uint16_t* passOn, uint32_t* passOnCount);

// The window the user worked in before coming to the program. Another
// program's window counts only once it has been in front for a moment of
// the user's own, or the user's input came while it was there: a window
// that takes the front for a moment by itself, while the user is in the
// program, does not become the one the keys go to. The system tells only
// when the last input was, not where, so an input between the look before
// the window came and the look after it left counts for it.
const uint32_t UsersMomentMs = 500;
struct FrontWatch {
    TypingWindow candidate;  // another program's window in front, seen since
    uint32_t since;
    uint32_t inputBefore;    // the last input's tick at the look before it came
    uint32_t inputAtLook;    // the last input's tick at the latest look
    TypingWindow worked;     // the window the user worked in; 0 none yet
};
// One look at the desktop at tick now: front is the window in front when it
// is another program's (0 when it is the program's own, the shell's or
// none), lastInput the tick of the user's last input anywhere. True when
// front (or the candidate that just left the front) has become the window
// the user worked in.
bool NoteFrontWindow(FrontWatch* watch, TypingWindow front, uint32_t now, uint32_t lastInput);
