// Typing an entry: the checks before the first key, the wait for the window
// and the shortcut, and the keys one by one with what the user is told when
// they stop; the whole-word match of a title and a description; the global
// key that is a character of the layout. The UTF-16 form of a field lives
// only in a buffer that is wiped before it is left.
#include "desktop/typingrule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "safe/safefile.h"
#include "safe/securezero.h"

namespace {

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
const char InterruptedText[] = "Typing stopped because another window came to the front.";
const char FocusMovedText[] =
    "Typing stopped because the cursor left the field it was in, or the window opened "
    "another one.";
const char NoAnswerText[] = "Typing stopped because the window no longer answered.";
const char TargetClosedText[] = "Typing stopped because the window closed.";
const char TitleChangedText[] = "Typing stopped because the title of the window changed.";
const char RefusedText[] = "Typing stopped because Windows did not accept the keys.";
const char NoEntryText[] = "The entry could not be read.\r\nNothing was typed.";

// Until window is in front with the shortcut's keys let go and its focus
// settled: in focus when that is given and still there, else in the same
// control on two looks in a row (a window that comes back in front gives
// its focus back a moment later). The control in *settled.
TypingResult WaitUntilReady(const TypingDesktop& d, TypingWindow window, TypingWindow focus,
                            TypingWindow* settled) {
    uint32_t start = d.tickCount(d.context);
    TypingWindow seen = 0;
    for (;;) {
        if (!d.windowExists(d.context, window)) return TypingTargetGone;
        bool front = d.foreground(d.context) == window && !d.shortcutKeysDown(d.context);
        TypingWindow now = front ? d.focusIn(d.context, window) : 0;
        bool wanted = focus && d.windowExists(d.context, focus);
        if (now && (wanted ? now == focus : now == seen)) {
            *settled = now;
            return TypingDone;
        }
        seen = now;
        // Unsigned difference: right across the wrap of the tick count.
        if ((uint32_t)(d.tickCount(d.context) - start) >= TypingReadyLimitMs)
            return TypingNotInFront;
        d.pause(d.context, TypingPollMs);
    }
}

// The keys of one typing, and what they must find before each.
struct Typist {
    const TypingDesktop& d;
    TypingWindow window;
    TypingWindow focus;  // where the keys go
    uint32_t sent;       // keys sent so far
    bool refocus;        // the last key moved the focus on within the window
    uint16_t title[TypingTitleCapacity];  // what it was called when the typing began
    uint32_t titleLength;
};

bool SameTitle(Typist& t) {
    uint16_t now[TypingTitleCapacity];
    uint32_t length = t.d.title(t.d.context, t.window, now, TypingTitleCapacity);
    return length == t.titleLength && memcmp(now, t.title, length * sizeof(uint16_t)) == 0;
}

// A key goes only once the window has handled the one before, and only
// while it is still in front with the focus where it was: a key sent after
// the user moved on, or after the window moved the focus or opened another
// window, would land where it was not meant to.
TypingResult BeforeKey(Typist& t) {
    bool answered = t.sent == 0 || t.d.settle(t.d.context, t.window);
    if (!t.d.windowExists(t.d.context, t.window)) return TypingTargetClosed;
    if (!answered) return TypingNoAnswer;
    if (t.d.foreground(t.d.context) != t.window) return TypingInterrupted;
    // Another page in the same window: the entry was chosen for the one before.
    if (!SameTitle(t)) return TypingTitleChanged;
    TypingWindow now = t.d.focusIn(t.d.context, t.window);
    if (t.refocus && now) {
        t.focus = now;
        t.refocus = false;
    }
    return now == t.focus ? TypingDone : TypingFocusMoved;
}

TypingResult TypeText(Typist& t, const char* text, uint32_t* typed) {
    uint16_t units[FieldBufferSize];
    uint32_t count = t.d.toUtf16(t.d.context, text, units, FieldBufferSize);
    if (count > FieldBufferSize) count = FieldBufferSize;
    TypingResult result = TypingDone;
    for (uint32_t i = 0; i < count && result == TypingDone; ++i) {
        result = BeforeKey(t);
        if (result != TypingDone) break;
        if (!t.d.sendCharacter(t.d.context, units[i])) {
            result = TypingRefused;
            break;
        }
        ++t.sent;
        ++*typed;
    }
    SecureZero(units, sizeof units);
    return result;
}

TypingResult TypeKey(Typist& t, TypedKey key, bool* typed) {
    TypingResult result = BeforeKey(t);
    if (result != TypingDone) return result;
    if (!t.d.sendKey(t.d.context, key)) return TypingRefused;
    ++t.sent;
    *typed = true;
    return TypingDone;
}

uint32_t UnitCount(const TypingDesktop& d, const char* text) {
    uint16_t units[FieldBufferSize];
    uint32_t count = d.toUtf16(d.context, text, units, FieldBufferSize);
    SecureZero(units, sizeof units);
    return count > FieldBufferSize ? FieldBufferSize : count;
}

// Appends text to out (capacity bytes, NUL-terminated), cut at the end.
void Append(char* out, uint32_t capacity, const char* text) {
    size_t used = strlen(out);
    if (used + 1 >= capacity) return;
    snprintf(out + used, capacity - used, "%s", text);
}

void AppendPart(char* out, uint32_t capacity, uint32_t typed, uint32_t length, const char* field,
                bool* first) {
    char part[96];
    if (typed == length)
        snprintf(part, sizeof part, "%sthe %s", *first ? "" : ", ", field);
    else
        snprintf(part, sizeof part, "%s%u of the %u characters of the %s", *first ? "" : ", ",
                 (unsigned)typed, (unsigned)length, field);
    Append(out, capacity, part);
    *first = false;
}

// "Typed: ..." in the order the keys went; nothing when no key went.
void AppendTyped(char* out, uint32_t capacity, const TypingProgress& p) {
    bool any = p.userTyped || p.tabTyped || p.passwordTyped || p.enterTyped;
    if (!any) {
        Append(out, capacity, "\r\nNothing was typed.");
        return;
    }
    Append(out, capacity, "\r\nTyped: ");
    bool first = true;
    if (p.plan == TypeUserAndPassword && (p.userTyped || p.userLength == 0 || p.tabTyped))
        AppendPart(out, capacity, p.userTyped, p.userLength, "user name", &first);
    if (p.tabTyped) {
        Append(out, capacity, first ? "Tab" : ", Tab");
        first = false;
    }
    if (p.passwordTyped || (p.passwordLength == 0 && p.enterTyped))
        AppendPart(out, capacity, p.passwordTyped, p.passwordLength, "password", &first);
    if (p.enterTyped) Append(out, capacity, first ? "Enter" : " and Enter");
    Append(out, capacity, ".\r\nNothing more was typed.");
}

bool IsLostCharacter(uint16_t unit) {
    return unit == '?' || unit == 0xFFFD;
}

// Whether the folded description stands at position at of the folded title
// between word bounds.
bool WholeWordsAt(const TitleRules& r, const uint16_t* title, uint32_t titleLength,
                  const uint16_t* description, uint32_t length, uint32_t at) {
    if (memcmp(title + at, description, length * sizeof(uint16_t)) != 0) return false;
    if (at > 0 && r.letterOrDigit(r.context, title[at - 1])) return false;
    uint32_t end = at + length;
    return end == titleLength || !r.letterOrDigit(r.context, title[end]);
}

uint16_t* FoldedCopy(const TitleRules& r, const uint16_t* text, uint32_t length) {
    uint16_t* copy = static_cast<uint16_t*>(malloc((length + 1) * sizeof(uint16_t)));
    if (!copy) return nullptr;
    memcpy(copy, text, length * sizeof(uint16_t));
    copy[length] = 0;
    if (length) r.upper(r.context, copy, length);
    return copy;
}

// TitleNamesDescription with the title folded already.
bool FoldedTitleNames(const TitleRules& r, const uint16_t* folded, uint32_t titleLength,
                      const uint16_t* description, uint32_t descriptionLength) {
    if (descriptionLength < ShortestMatchingDescription || descriptionLength > titleLength)
        return false;
    bool letters = false;
    for (uint32_t i = 0; i < descriptionLength; ++i) {
        if (IsLostCharacter(description[i])) return false;
        if (r.letterOrDigit(r.context, description[i])) letters = true;
    }
    if (!letters) return false;
    uint16_t* wanted = FoldedCopy(r, description, descriptionLength);
    bool named = false;
    for (uint32_t at = 0; wanted && !named && at + descriptionLength <= titleLength; ++at)
        named = WholeWordsAt(r, folded, titleLength, wanted, descriptionLength, at);
    free(wanted);
    return named;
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

TypingResult TypeEntry(const TypingDesktop& d, TypingWindow window, TypingWindow focus,
                       const char* user, const char* password, TypingPlan plan,
                       TypingProgress* progress) {
    TypingProgress local;
    TypingProgress& p = progress ? *progress : local;
    memset(&p, 0, sizeof p);
    p.plan = plan;
    p.userLength = plan == TypeUserAndPassword ? UnitCount(d, user) : 0;
    p.passwordLength = UnitCount(d, password);
    TypingResult result = CheckTypingTarget(d, window);
    TypingWindow settled = 0;
    if (result == TypingDone) result = WaitUntilReady(d, window, focus, &settled);
    if (result != TypingDone) return result;
    Typist t = {d, window, settled, 0, false, {0}, 0};
    t.titleLength = d.title(d.context, window, t.title, TypingTitleCapacity);
    if (plan == TypePasswordOnly) return TypeText(t, password, &p.passwordTyped);
    result = TypeText(t, user, &p.userTyped);
    if (result == TypingDone) result = TypeKey(t, TypedKeyTab, &p.tabTyped);
    // The Tab moves the focus on, within the window: the password goes to
    // the control that has it then.
    t.refocus = true;
    if (result == TypingDone) result = TypeText(t, password, &p.passwordTyped);
    if (result == TypingDone) result = TypeKey(t, TypedKeyEnter, &p.enterTyped);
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
    case TypingFocusMoved: return FocusMovedText;
    case TypingNoAnswer: return NoAnswerText;
    case TypingTargetClosed: return TargetClosedText;
    case TypingTitleChanged: return TitleChangedText;
    case TypingRefused: return RefusedText;
    case TypingNoEntry: return NoEntryText;
    case TypingDone: break;
    }
    return "";
}

void TypingReport(TypingResult result, const TypingProgress& progress, char* out,
                  uint32_t capacity) {
    if (capacity == 0) return;
    out[0] = '\0';
    Append(out, capacity, TypingResultText(result));
    switch (result) {
    case TypingInterrupted:
    case TypingFocusMoved:
    case TypingNoAnswer:
    case TypingTargetClosed:
    case TypingTitleChanged:
    case TypingRefused: AppendTyped(out, capacity, progress); break;
    default: break;
    }
}

bool TitleNamesDescription(const TitleRules& r, const uint16_t* title, uint32_t titleLength,
                           const uint16_t* description, uint32_t descriptionLength) {
    uint16_t* folded = FoldedCopy(r, title, titleLength);
    bool named = folded && FoldedTitleNames(r, folded, titleLength, description, descriptionLength);
    free(folded);
    return named;
}

uint32_t DescriptionsNamedIn(const TitleRules& r, const uint16_t* title, uint32_t titleLength,
                             const uint16_t* const* descriptions, const uint32_t* lengths,
                             uint32_t count, uint32_t* positions, uint32_t* closest) {
    uint32_t named = 0;
    *closest = 0;
    // The title is folded once for every description.
    uint16_t* folded = FoldedCopy(r, title, titleLength);
    if (!folded) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!descriptions[i] || !FoldedTitleNames(r, folded, titleLength, descriptions[i], lengths[i]))
            continue;
        if (named > 0 && lengths[i] > lengths[positions[*closest]]) *closest = named;
        positions[named++] = i;
    }
    free(folded);
    return named;
}

bool HotkeyMayType(const HotkeyKeys& keys, uint16_t* passOn, uint32_t* passOnCount) {
    *passOnCount = 0;
    int count = keys.layoutCount;
    if (count > 4) count = 4;
    bool character = false;
    for (int i = 0; i < count; ++i)
        if (keys.layoutChars[i] >= 0x20) character = true;
    // A dead key is a character still to come.
    if (keys.layoutCount < 0) character = true;
    if (!character && !keys.rightAltDown) return true;
    if (character && count > 0)
        for (int i = 0; i < count; ++i) passOn[(*passOnCount)++] = keys.layoutChars[i];
    return false;
}

bool NoteFrontWindow(FrontWatch* w, TypingWindow front, uint32_t now, uint32_t lastInput) {
    bool inputSince = lastInput != w->inputBefore;
    uint32_t inputAtLook = w->inputAtLook;
    w->inputAtLook = lastInput;
    if (front == 0) {
        // The candidate has left the front: the input since it came, the
        // click that left it perhaps, was its.
        TypingWindow left = w->candidate;
        w->candidate = 0;
        if (!left || !inputSince || left == w->worked) return false;
        w->worked = left;
        return true;
    }
    if (front != w->candidate) {
        w->candidate = front;
        w->since = now;
        w->inputBefore = inputAtLook;
        inputSince = lastInput != inputAtLook;
    }
    if (front == w->worked) return false;
    // Unsigned difference: right across the wrap of the tick count.
    if (!inputSince && (uint32_t)(now - w->since) < UsersMomentMs) return false;
    w->worked = front;
    return true;
}
