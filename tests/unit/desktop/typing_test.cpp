// Typing an entry into another window through a scripted desktop: the keys
// in their order, the windows never typed into, the wait for the window, its
// focus and the shortcut's keys with its limit, and the stop when another
// window comes to the front, the focus moves or the window stops answering,
// with what the user is told. Also the whole-word match of titles and
// descriptions and the global key that is a character of the keyboard
// layout.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "desktop/typingrule.h"

namespace {

const TypingWindow Target = 100;
const TypingWindow Other = 200;
const TypingWindow Ours = 300;
const TypingWindow UserField = 101;
const TypingWindow PasswordField = 102;
const TypingWindow Popup = 400;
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
    // The focus in Target: UserField (PasswordField once the Tab went), or
    // none until this tick; after this many keys (-1: never) it moves to
    // Popup, a control Target made for itself.
    TypingWindow focus = UserField;
    uint32_t focusFromTick = 0;
    int focusMovesAfterKeys = -1;
    // Target stops answering after this many keys (-1: never).
    int answersUntilKeys = -1;
    // Target closes after this many keys (-1: never).
    int closesAfterKeys = -1;
    // Target's title, another one after this many keys (-1: never).
    std::string title = "Example Bank - Sign In";
    int titleChangesAfterKeys = -1;
    int settles = 0;

    int keys = 0;
    bool tabSent = false;
    uint32_t firstKeyAt = 0;
    std::string sent;

    TypingWindow Front() const {
        if (frontChangesAfterKeys >= 0 && keys >= frontChangesAfterKeys) return Other;
        if (frontChangesAt && now >= frontChangesAt) return Other;
        return !targetNeverInFront && now >= targetInFrontAt ? Target : Other;
    }
    TypingWindow Focus() const {
        if (now < focusFromTick) return 0;
        if (focusMovesAfterKeys >= 0 && keys >= focusMovesAfterKeys) return Popup;
        return tabSent && focus == UserField ? PasswordField : focus;
    }
    bool Send(const std::string& what) {
        if (keys == refusedKey) return false;
        if (keys == 0) firstKeyAt = now;
        ++keys;
        sent += what;
        if (what == "[Tab]") tabSent = true;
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
            if (w == Target && f.closesAfterKeys >= 0 && f.keys >= f.closesAfterKeys) return false;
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
        d.focusIn = [](void* c, TypingWindow w) {
            return w == Target && Of(c).Front() == Target ? Of(c).Focus() : (TypingWindow)0;
        };
        d.settle = [](void* c, TypingWindow) {
            FakeDesktop& f = Of(c);
            ++f.settles;
            if (f.closesAfterKeys >= 0 && f.keys >= f.closesAfterKeys) return false;
            return f.answersUntilKeys < 0 || f.keys <= f.answersUntilKeys;
        };
        d.title = [](void* c, TypingWindow w, uint16_t* out, uint32_t capacity) {
            FakeDesktop& f = Of(c);
            std::string now = w != Target ? "" : f.titleChangesAfterKeys >= 0 &&
                                                         f.keys >= f.titleChangesAfterKeys
                                                     ? "Example Bank - Transfer"
                                                     : f.title;
            uint32_t n = 0;
            for (; n < now.size() && n + 1 < capacity; ++n) out[n] = (uint16_t)now[n];
            out[n] = 0;
            return n;
        };
        return d;
    }
    TypingResult Type(TypingPlan plan = TypeUserAndPassword, const char* user = "alice01",
                      const char* password = "b4nk!", TypingWindow window = Target,
                      TypingWindow focusWanted = 0) {
        return TypeEntry(Table(), window, focusWanted, user, password, plan, &progress);
    }
    TypingProgress progress;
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
        EXPECT_EQ(c.result, desktop.Type(TypeUserAndPassword, "u", "p", c.window));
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

TEST(Typing, EachKeyIsHandledBeforeTheNextAndAWindowOpenedInAnswerGetsNothing) {
    FakeDesktop desktop;
    EXPECT_EQ(TypingDone, desktop.Type());
    EXPECT_EQ(desktop.keys - 1, desktop.settles)
        << "a key went on before the one before was handled";

    // The window opens another one, which takes the focus, as the third
    // character arrives.
    FakeDesktop opening;
    opening.focusMovesAfterKeys = 3;
    EXPECT_EQ(TypingFocusMoved, opening.Type());
    EXPECT_EQ("ali", opening.sent);

    // The Tab moves the focus to the password field, where the password
    // goes; a move from there stops it.
    FakeDesktop moving;
    moving.focusMovesAfterKeys = 10;
    EXPECT_EQ(TypingFocusMoved, moving.Type());
    EXPECT_EQ("alice01[Tab]b4", moving.sent);

    FakeDesktop silent;
    silent.answersUntilKeys = 4;  // the fifth key is not handled
    EXPECT_EQ(TypingNoAnswer, silent.Type());
    EXPECT_EQ("alice", silent.sent);

    // A window that closes is no window that stopped answering.
    FakeDesktop closing;
    closing.closesAfterKeys = 4;
    EXPECT_EQ(TypingTargetClosed, closing.Type());
    EXPECT_EQ("alic", closing.sent);
}

TEST(Typing, TheFirstKeyWaitsForTheFocusToSettleAndForTheControlThatHadIt) {
    FakeDesktop settling;
    settling.focusFromTick = 5000 + 300;
    EXPECT_EQ(TypingDone, settling.Type());
    EXPECT_GE(settling.firstKeyAt, 5000u + 300);

    FakeDesktop wanted;
    wanted.focus = PasswordField;
    wanted.existing.insert(PasswordField);
    EXPECT_EQ(TypingDone, wanted.Type(TypePasswordOnly, "", "pw", Target, PasswordField));
    EXPECT_EQ("pw", wanted.sent);

    // The control the user left is there, but the focus is elsewhere.
    FakeDesktop elsewhere;
    elsewhere.existing.insert(PasswordField);
    EXPECT_EQ(TypingNotInFront, elsewhere.Type(TypePasswordOnly, "", "pw", Target, PasswordField));
    EXPECT_EQ("", elsewhere.sent);

    // The control is gone: wherever the focus settled.
    FakeDesktop gone;
    EXPECT_EQ(TypingDone, gone.Type(TypePasswordOnly, "", "pw", Target, PasswordField));
    EXPECT_EQ("pw", gone.sent);

    FakeDesktop none;
    none.focus = 0;
    EXPECT_EQ(TypingNotInFront, none.Type());
    EXPECT_EQ("", none.sent);
}

TEST(Typing, TheUserIsToldWhatWasTypedAndWhereItStoppedNeverTheText) {
    const struct {
        int after;
        TypingPlan plan;
        const char* told;
    } cases[] = {
        {3, TypeUserAndPassword,
         "Typed: 3 of the 7 characters of the user name.\r\nNothing more was typed."},
        {8, TypeUserAndPassword, "Typed: the user name, Tab.\r\nNothing more was typed."},
        {10, TypeUserAndPassword,
         "Typed: the user name, Tab, 2 of the 5 characters of the password.\r\n"
         "Nothing more was typed."},
        {13, TypeUserAndPassword,
         "Typed: the user name, Tab, the password.\r\nNothing more was typed."},
        {2, TypePasswordOnly,
         "Typed: 2 of the 5 characters of the password.\r\nNothing more was typed."},
    };
    // Another window in front, or the window's title changed (another page
    // in the same window): the same stop, each with its reason.
    const TypingResult stops[] = {TypingInterrupted, TypingTitleChanged};
    for (const auto& c : cases) {
        for (TypingResult stop : stops) {
            SCOPED_TRACE(c.told);
            SCOPED_TRACE(stop);
            FakeDesktop desktop;
            if (stop == TypingInterrupted)
                desktop.frontChangesAfterKeys = c.after;
            else
                desktop.titleChangesAfterKeys = c.after;
            EXPECT_EQ(stop, desktop.Type(c.plan));
            EXPECT_EQ(c.after, desktop.keys) << "a key went after the stop";
            char told[512];
            TypingReport(stop, desktop.progress, told, sizeof told);
            std::string text = told;
            EXPECT_EQ(0u, text.find(TypingResultText(stop))) << text;
            EXPECT_NE(std::string::npos, text.find(c.told)) << text;
            EXPECT_EQ(std::string::npos, text.find("alice01")) << text;
            EXPECT_EQ(std::string::npos, text.find("b4nk")) << text;
        }
    }
    // Stopped before a key: the reason alone says nothing was typed.
    TypingProgress none = {};
    char told[512];
    TypingReport(TypingNotInFront, none, told, sizeof told);
    EXPECT_STREQ(TypingResultText(TypingNotInFront), told);
    TypingReport(TypingDone, none, told, sizeof told);
    EXPECT_STREQ("", told);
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
                                     TypingFocusMoved,   TypingNoAnswer,   TypingRefused,
                                     TypingNoEntry,      TypingTargetClosed, TypingTitleChanged};
    std::set<std::string> texts;
    for (TypingResult result : refusals) {
        std::string text = TypingResultText(result);
        EXPECT_FALSE(text.empty()) << result;
        texts.insert(text);
    }
    EXPECT_EQ(sizeof refusals / sizeof refusals[0], texts.size());
    EXPECT_EQ(std::string(), TypingResultText(TypingDone));
}

// The system's case and letter rules for the characters the tables use:
// ASCII, Latin-1, Cyrillic and the full-width forms, each folded only to
// its own upper case.
void UpperCaseFew(void*, uint16_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t u = text[i];
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7) ||
            (u >= 0x430 && u <= 0x44F))
            text[i] = (uint16_t)(u - 0x20);
        else if (u >= 0xFF41 && u <= 0xFF5A)
            text[i] = (uint16_t)(u - 0x20);
    }
}

bool LetterOrDigitFew(void*, uint16_t u) {
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
           (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7) || (u >= 0x410 && u <= 0x44F) ||
           (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) ||
           (u >= 0xFF41 && u <= 0xFF5A);
}

const TitleRules FewRules = {nullptr, UpperCaseFew, LetterOrDigitFew};

std::u16string U(const char16_t* text) {
    return std::u16string(text);
}

bool Named(const std::u16string& title, const std::u16string& description) {
    return TitleNamesDescription(FewRules, reinterpret_cast<const uint16_t*>(title.data()),
                                 (uint32_t)title.size(),
                                 reinterpret_cast<const uint16_t*>(description.data()),
                                 (uint32_t)description.size());
}

TEST(TitleMatch, TheDescriptionStandsInTheTitleAsWholeWordsInAnyCase) {
    const struct {
        const char16_t* title;
        const char16_t* description;
        bool named;
    } cases[] = {
        {u"Bank - Sign in", u"Bank", true},
        {u"sign in | bank", u"Bank", true},
        {u"Bankruptcy Forum - Register", u"Bank", false},
        {u"Bankruptcy Forum - Bank", u"Bank", true},  // a later place that is a whole word
        {u"Hotmail - Sign in", u"Mail", false},
        {u"MAIL: inbox", u"mail", true},
        {u"Bank2 - Sign in", u"Bank", false},  // a digit goes on with the word
        {u"my-bank.example", u"bank", true},
        {u"Example Bank - Sign In", u"Example Bank", true},
        {u"Example Banking", u"Example Bank", false},
        {u"Bank", u"Bank", true},
        {u"Wax museum", u"x", false},  // shorter than three characters
        {u"Ab - Sign in", u"Ab", false},
        {u"x", u"x", false},
        {u"--- | ---", u"---", false},  // no letter or digit
        {u"\uFF22\uFF41\uFF4E\uFF4B - Sign in", u"Bank", false},  // full-width letters
        {u"\uFF22\uFF41\uFF4E\uFF4B - Sign in", u"\uFF42\uFF21\uFF2E\uFF2B", true},
        {u"\u041C\u043E\u0439 Office - \u0432\u0445\u043E\u0434", u"?? Office", false},
        {u"\u041C\u043E\u0439 Office - \u0432\u0445\u043E\u0434", u"Office", true},
        {u"\u043C\u043E\u0439 \u0431\u0430\u043D\u043A", u"\u0411\u0430\u043D\u043A", true},
        {u"\u00C9cole en ligne", u"\u00E9cole", true},
        {u"Ecole en ligne", u"\u00E9cole", false},
        {u"Bank \uFFFD login", u"Bank \uFFFD", false},  // a character the conversion lost
        {u"Who? - Sign in", u"Who?", false},
        {u"", u"Bank", false},
        {u"Bank", u"", false},
        {u"Ban", u"Bank", false},
    };
    for (const auto& c : cases) {
        std::u16string title = U(c.title), description = U(c.description);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.named, Named(title, description));
    }
}

TEST(TitleMatch, OfSeveralMatchesTheLongestIsTheClosest) {
    const std::u16string descriptions[] = {u"Bank", u"Bank Two", u"Mail", u"Two", u"x", u"bank"};
    const uint16_t* texts[7];
    uint32_t lengths[7];
    for (int i = 0; i < 6; ++i) {
        texts[i] = reinterpret_cast<const uint16_t*>(descriptions[i].data());
        lengths[i] = (uint32_t)descriptions[i].size();
    }
    texts[6] = nullptr;  // an entry that could not be read
    lengths[6] = 0;
    const struct {
        const char16_t* title;
        std::vector<uint32_t> named;
        uint32_t closest;
    } cases[] = {
        {u"Bank Two - Sign In", {0, 1, 3, 5}, 1},
        {u"Sign in to your bank", {0, 5}, 0},  // of equals, the first
        {u"Mail x", {2}, 0},
        {u"Nothing here", {}, 0},
    };
    for (const auto& c : cases) {
        std::u16string title = U(c.title);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        uint32_t positions[7] = {99, 99, 99, 99, 99, 99, 99};
        uint32_t closest = 99;
        uint32_t count = DescriptionsNamedIn(FewRules, reinterpret_cast<const uint16_t*>(title.data()),
                                             (uint32_t)title.size(), texts, lengths, 7, positions,
                                             &closest);
        EXPECT_EQ(c.named, std::vector<uint32_t>(positions, positions + count));
        EXPECT_EQ(c.closest, closest);
        if (count < 7) {
            EXPECT_EQ(99u, positions[count]) << "written past the named ones";
        }
    }
}

TEST(GlobalKey, ACharacterOfTheLayoutOrAltGrTypesNothingOfTheSafe) {
    const struct {
        HotkeyKeys keys;
        bool types;
        std::vector<uint16_t> passedOn;
    } cases[] = {
        {{false, 0, {}}, true, {}},          // a layout with nothing on Ctrl+Alt+A
        {{false, 1, {0x01}}, true, {}},      // the control character Ctrl makes of A
        {{true, 1, {0x0105}}, false, {0x0105}},   // AltGr+A on a Polish layout: "ą"
        {{false, 1, {0x0105}}, false, {0x0105}},  // Ctrl+Alt+A is that character too
        {{false, 1, {0x0104}}, false, {0x0104}},  // with Shift: "Ą"
        {{true, 0, {}}, false, {}},          // AltGr, but nothing on that key
        {{false, -1, {0x00B4}}, false, {}},  // a dead key: its character is still to come
        {{false, 2, {'a', 0x0301}}, false, {'a', 0x0301}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        uint16_t passOn[4] = {0, 0, 0, 0};
        uint32_t count = 99;
        EXPECT_EQ(c.types, HotkeyMayType(c.keys, passOn, &count));
        EXPECT_EQ(c.passedOn, std::vector<uint16_t>(passOn, passOn + count));
    }
}

}  // namespace

namespace {

// The window the user worked in: looks at the desktop in order (after one
// with the program in front), each with
// the window in front (0: the program's own), the tick and the tick of the
// last input; the window counted as the user's after them.
struct Look {
    TypingWindow front;
    uint32_t now;
    uint32_t lastInput;
};

TEST(TypingTarget, AWindowCountsOnlyAfterAMomentInFrontOrTheUsersInput) {
    const TypingWindow Bank = 1, Support = 2;
    const struct {
        const char* what;
        std::vector<Look> looks;
        TypingWindow worked;
    } cases[] = {
        {"in front for long, then the program", {{Bank, 1000, 10}, {Bank, 1600, 10}, {0, 1700, 10}},
         Bank},
        {"typed into, then the program", {{Bank, 1000, 10}, {Bank, 1100, 1050}, {0, 1200, 1050}},
         Bank},
        {"the input seen only as it is left", {{0, 900, 10}, {Bank, 1000, 10}, {0, 1100, 1050}},
         Bank},
        {"the click that brought it in front", {{0, 900, 10}, {Bank, 1000, 950}, {0, 1050, 950}},
         Bank},
        {"a flash of 300 ms while the user is in the program",
         {{Bank, 0, 10}, {Bank, 600, 10}, {0, 700, 650}, {0, 800, 650}, {Support, 900, 650},
          {Support, 1100, 650}, {0, 1200, 650}},
         Bank},
        {"a flash over the user's window goes back to it",
         {{Bank, 0, 10}, {Bank, 600, 10}, {Support, 700, 10}, {Bank, 900, 10}}, Bank},
        {"a flash that stays is the user's after a moment",
         {{Bank, 0, 10}, {Bank, 600, 10}, {0, 700, 10}, {Support, 800, 10}, {Support, 1300, 10}},
         Support},
        {"the clock wraps", {{Bank, UINT32_MAX - 100, 10}, {Bank, 450, 10}}, Bank},
        {"not yet", {{Bank, UINT32_MAX - 100, 10}, {Bank, 300, 10}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrontWatch watch = {};
        // The program in front at first, the last input already made.
        NoteFrontWindow(&watch, 0, c.looks[0].now - 100, c.looks[0].lastInput);
        for (const Look& look : c.looks) NoteFrontWindow(&watch, look.front, look.now, look.lastInput);
        EXPECT_EQ(c.worked, watch.worked);
    }
}

}  // namespace
