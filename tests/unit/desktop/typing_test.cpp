// Typing an entry into another window through a scripted desktop: the keys
// in their order, the windows never typed into, the wait for the window and
// the shortcut's keys with its limit, and the stop when another window comes
// to the front. Also the "Global_Hotkey" setting.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>

#include "desktop/typingrule.h"
#include "tests/unit/desktop/fakesettings.h"

namespace {

const TypingWindow Target = 100;
const TypingWindow Other = 200;
const TypingWindow Ours = 300;
const uint32_t Medium = 0x2000;
const uint32_t High = 0x3000;

// A desktop on a clock of its own that only pause moves. What is sent is
// written down readably: characters below 128 as themselves, others as
// \uXXXX, the keys as [Tab] and [Enter].
struct FakeDesktop {
    uint32_t now = 5000;
    std::set<TypingWindow> existing = {Target, Other, Ours};
    std::set<TypingWindow> own = {Ours};
    ProcessRights targetRights = {true, Medium};
    ProcessRights rights = {true, Medium};
    // Other is in front until this tick, Target from then on, unless never.
    uint32_t targetInFrontAt = 0;
    bool targetNeverInFront = false;
    // The shortcut's keys are held until this tick.
    uint32_t keysHeldUntil = 0;
    // The window closes at this tick (0: never).
    uint32_t closesAt = 0;
    // After this many keys, or from this tick on, Other is in front (-1 / 0: never).
    int frontChangesAfterKeys = -1;
    uint32_t frontChangesAt = 0;
    // The system refuses the key with this number (-1: none).
    int refusedKey = -1;

    int keys = 0;
    uint32_t firstKeyAt = 0;
    std::string sent;

    TypingWindow Front() const {
        if (frontChangesAfterKeys >= 0 && keys >= frontChangesAfterKeys) return Other;
        if (frontChangesAt && now >= frontChangesAt) return Other;
        return !targetNeverInFront && now >= targetInFrontAt ? Target : Other;
    }
    bool Send(const std::string& what) {
        if (keys == refusedKey) return false;
        if (keys == 0) firstKeyAt = now;
        ++keys;
        sent += what;
        return true;
    }

    static FakeDesktop& Of(void* context) { return *static_cast<FakeDesktop*>(context); }
    TypingDesktop Table() {
        TypingDesktop d;
        d.context = this;
        d.foreground = [](void* c) { return Of(c).Front(); };
        d.windowExists = [](void* c, TypingWindow w) {
            FakeDesktop& f = Of(c);
            if (w == Target && f.closesAt && f.now >= f.closesAt) return false;
            return f.existing.count(w) != 0;
        };
        d.ownWindow = [](void* c, TypingWindow w) { return Of(c).own.count(w) != 0; };
        d.windowRights = [](void* c, TypingWindow) { return Of(c).targetRights; };
        d.ownRights = [](void* c) { return Of(c).rights; };
        d.shortcutKeysDown = [](void* c) { return Of(c).now < Of(c).keysHeldUntil; };
        d.tickCount = [](void* c) { return Of(c).now; };
        d.pause = [](void* c, uint32_t ms) { Of(c).now += ms; };
        // Windows-1252 for the few bytes the tests use above 127.
        d.toUtf16 = [](void*, const char* text, uint16_t* out, uint32_t capacity) {
            uint32_t n = 0;
            for (; text[n] && n + 1 < capacity; ++n) {
                unsigned char b = (unsigned char)text[n];
                out[n] = b == 0x80 ? 0x20AC : b == 0x9A ? 0x0161 : b;
            }
            return n;
        };
        d.sendCharacter = [](void* c, uint16_t unit) {
            char text[8];
            if (unit < 128)
                snprintf(text, sizeof text, "%c", (char)unit);
            else
                snprintf(text, sizeof text, "\\u%04X", unit);
            return Of(c).Send(text);
        };
        d.sendKey = [](void* c, TypedKey key) {
            return Of(c).Send(key == TypedKeyTab ? "[Tab]" : "[Enter]");
        };
        return d;
    }
    TypingResult Type(TypingPlan plan = TypeUserAndPassword, const char* user = "alice01",
                      const char* password = "b4nk!", uint32_t keyDelayMs = 0,
                      TypingWindow window = Target) {
        return TypeEntry(Table(), window, user, password, plan, keyDelayMs);
    }
};

TEST(Typing, TheUserNameTabThePasswordAndEnterOrThePasswordAlone) {
    const struct {
        TypingPlan plan;
        const char* user;
        const char* password;
        const char* sent;
    } cases[] = {
        {TypeUserAndPassword, "alice01", "b4nk!", "alice01[Tab]b4nk![Enter]"},
        {TypePasswordOnly, "alice01", "b4nk!", "b4nk!"},
        {TypeUserAndPassword, "", "pw", "[Tab]pw[Enter]"},
        {TypeUserAndPassword, "bob", "", "bob[Tab][Enter]"},
        {TypePasswordOnly, "bob", "", ""},
        // The code page's characters as their own Unicode characters.
        {TypeUserAndPassword, "J\xF6rg", "p\xE4ss\x80\x9A",
         "J\\u00F6rg[Tab]p\\u00E4ss\\u20AC\\u0161[Enter]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        FakeDesktop desktop;
        EXPECT_EQ(TypingDone, desktop.Type(c.plan, c.user, c.password));
        EXPECT_EQ(c.sent, desktop.sent);
    }
}

TEST(Typing, AFieldOfTheLongestLengthIsTypedWhole) {
    FakeDesktop desktop;
    std::string longest(260, 'x');
    EXPECT_EQ(TypingDone, desktop.Type(TypePasswordOnly, "", longest.c_str()));
    EXPECT_EQ(longest, desktop.sent);
}

TEST(Typing, NoKeyGoesToNoWindowAGoneWindowOrAWindowOfTheProgram) {
    const struct {
        TypingWindow window;
        TypingResult result;
    } cases[] = {{0, TypingNoWindow}, {Ours, TypingOwnWindow}, {999, TypingTargetGone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        FakeDesktop desktop;
        EXPECT_EQ(c.result, CheckTypingTarget(desktop.Table(), c.window));
        EXPECT_EQ(c.result, desktop.Type(TypeUserAndPassword, "u", "p", 0, c.window));
        EXPECT_EQ("", desktop.sent);
        EXPECT_EQ(5000u, desktop.now) << "refused at once, without waiting";
    }
}

// Under Wine every process runs with the same administrator token, so a
// window of a process with higher rights exists only through this seam.
TEST(Typing, NeverIntoAProcessWithHigherRightsOrRightsThatCannotBeRead) {
    const struct {
        ProcessRights target, own;
        TypingResult result;
    } cases[] = {
        {{true, High}, {true, Medium}, TypingHigherRights},
        {{true, Medium}, {true, Medium}, TypingDone},
        {{true, Medium}, {true, High}, TypingDone},  // a lower one takes our keys
        {{true, 0x1000}, {true, Medium}, TypingDone},
        {{false, 0}, {true, Medium}, TypingHigherRights},
        {{true, Medium}, {false, 0}, TypingHigherRights},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.known << " " << c.target.level << " / "
                                        << c.own.known << " " << c.own.level);
        FakeDesktop desktop;
        desktop.targetRights = c.target;
        desktop.rights = c.own;
        EXPECT_EQ(c.result, desktop.Type());
        EXPECT_EQ(c.result == TypingDone ? "alice01[Tab]b4nk![Enter]" : "", desktop.sent);
    }
}

TEST(Typing, TheFirstKeyWaitsForTheWindowInFrontAndTheShortcutLetGo) {
    FakeDesktop desktop;
    desktop.keysHeldUntil = 5000 + 1500;
    desktop.targetInFrontAt = 5000 + 700;
    EXPECT_EQ(TypingDone, desktop.Type());
    EXPECT_EQ("alice01[Tab]b4nk![Enter]", desktop.sent);
    EXPECT_GE(desktop.firstKeyAt, 5000u + 1500) << "a key went while the shortcut was held";
    EXPECT_LT(desktop.firstKeyAt, 5000u + 1500 + 2 * TypingPollMs) << "waited on after the release";

    FakeDesktop late;
    late.targetInFrontAt = 5000 + 1900;
    EXPECT_EQ(TypingDone, late.Type());
    EXPECT_GE(late.firstKeyAt, 5000u + 1900);
}

TEST(Typing, AfterTwoSecondsItGivesUpWithNothingTyped) {
    FakeDesktop held;
    held.keysHeldUntil = 5000 + 2500;
    EXPECT_EQ(TypingNotInFront, held.Type());
    EXPECT_EQ("", held.sent);
    EXPECT_GE(held.now, 5000u + TypingReadyLimitMs);
    EXPECT_LT(held.now, 5000u + TypingReadyLimitMs + 2 * TypingPollMs) << "waited past the limit";

    FakeDesktop behind;
    behind.targetNeverInFront = true;
    EXPECT_EQ(TypingNotInFront, behind.Type());
    EXPECT_EQ("", behind.sent);

    // The clock wraps during the wait.
    FakeDesktop wrapping;
    wrapping.now = UINT32_MAX - 500;
    wrapping.targetNeverInFront = true;
    EXPECT_EQ(TypingNotInFront, wrapping.Type());
    EXPECT_LT(wrapping.now, 2000u);

    FakeDesktop closing;
    closing.keysHeldUntil = 5000 + 1000;
    closing.closesAt = 5000 + 400;
    EXPECT_EQ(TypingTargetGone, closing.Type());
    EXPECT_EQ("", closing.sent);
    EXPECT_LT(closing.now, 5000u + 400 + 2 * TypingPollMs) << "went on waiting for a closed window";
}

TEST(Typing, AnotherWindowInFrontStopsTheTypingWithNothingMoreSent) {
    // alice01 [Tab] b4nk! [Enter]: keys 0-6, 7, 8-12, 13.
    const struct {
        int after;
        const char* sent;
    } cases[] = {
        {1, "a"}, {3, "ali"}, {7, "alice01"}, {8, "alice01[Tab]"}, {13, "alice01[Tab]b4nk!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        FakeDesktop desktop;
        desktop.frontChangesAfterKeys = c.after;
        EXPECT_EQ(TypingInterrupted, desktop.Type());
        EXPECT_EQ(c.sent, desktop.sent);
    }
}

TEST(Typing, TheWindowInFrontIsCheckedAfterEachKeysDelay) {
    FakeDesktop desktop;
    // 100 ms before each key: the change during the fourth delay stops the
    // fourth key.
    desktop.frontChangesAt = 5000 + 350;
    EXPECT_EQ(TypingInterrupted, desktop.Type(TypeUserAndPassword, "alice01", "b4nk!", 100));
    EXPECT_EQ("ali", desktop.sent);
}

TEST(Typing, AKeyTheSystemRefusesStopsTheTyping) {
    FakeDesktop desktop;
    desktop.refusedKey = 7;  // the Tab
    EXPECT_EQ(TypingRefused, desktop.Type());
    EXPECT_EQ("alice01", desktop.sent);
}

TEST(Typing, EveryRefusalHasAMessageOfItsOwn) {
    const TypingResult refusals[] = {TypingNoWindow,     TypingTargetGone, TypingOwnWindow,
                                     TypingHigherRights, TypingNotInFront, TypingInterrupted,
                                     TypingRefused};
    std::set<std::string> texts;
    for (TypingResult result : refusals) {
        std::string text = TypingResultText(result);
        EXPECT_FALSE(text.empty()) << result;
        texts.insert(text);
    }
    EXPECT_EQ(sizeof refusals / sizeof refusals[0], texts.size());
    EXPECT_EQ(std::string(), TypingResultText(TypingDone));
}

class HotkeySetting : public FakeSettingsTest {};

TEST_F(HotkeySetting, OnUnlessZeroAndWrittenAsOneOrZero) {
    EXPECT_EQ(1, ReadTypingHotkeySetting(store)) << "on when absent";
    const struct { int32_t stored, read; } cases[] = {{0, 0}, {1, 1}, {7, 1}, {-1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        reg.PutNumber(HiveCurrentUser, "Global_Hotkey", c.stored);
        EXPECT_EQ(c.read, ReadTypingHotkeySetting(store));
    }
    for (int32_t on : {0, 5}) {
        WriteTypingHotkeySetting(store, on);
        for (Hive hive : {HiveLocalMachine, HiveCurrentUser}) {
            int32_t value = -1;
            ASSERT_TRUE(reg.NumberOf(hive, "Global_Hotkey", &value));
            EXPECT_EQ(on ? 1 : 0, value);
        }
    }
}

}  // namespace
