// The rules behind the idle log-out and the clipboard copy: the menu
// toggle, the idle clock across the tick count's wrap, and which clipboard
// text may be emptied. The settings themselves are tested with the
// settings table.
#include <gtest/gtest.h>

#include <stdint.h>

#include "desktop/clipboardrule.h"
#include "desktop/idlerule.h"

namespace {

TEST(IdleToggle, OffWhenOnElseTheRememberedValueOrFive) {
    const struct {
        int32_t current, remembered, next;
    } cases[] = {{5, 5, 0}, {30, 30, 0}, {0, 30, 30}, {0, 0, 5}, {0, 5000, 1440}, {0, -4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.remembered);
        EXPECT_EQ(c.next, ToggledIdleMinutes(c.current, c.remembered));
    }
}

TEST(IdleClock, ReachedAfterTheMinutesAlsoAcrossTheWrap) {
    const uint32_t minute = 60000;
    EXPECT_FALSE(IdleTimeReached(1000 + 5 * minute - 1, 1000, 5, minute));
    EXPECT_TRUE(IdleTimeReached(1000 + 5 * minute, 1000, 5, minute));
    EXPECT_TRUE(IdleTimeReached(1000 + 9 * minute, 1000, 5, minute));
    // Input just before the tick count wrapped, now just after it.
    const uint32_t before = 0xFFFFFFFFu - 1000;
    EXPECT_FALSE(IdleTimeReached(before + 2 * minute, before, 5, minute));
    EXPECT_TRUE(IdleTimeReached(before + 5 * minute, before, 5, minute));
    // 0 is never, however long; a day of minutes does not overflow.
    EXPECT_FALSE(IdleTimeReached(0x7FFFFFFFu, 0, 0, minute));
    EXPECT_FALSE(IdleTimeReached(1440u * minute - 1, 0, 1440, minute));
    EXPECT_TRUE(IdleTimeReached(1440u * minute, 0, 1440, minute));
    // A shortened minute scales the same way.
    EXPECT_TRUE(IdleTimeReached(500, 0, 1, 500));
    EXPECT_FALSE(IdleTimeReached(499, 0, 1, 500));
}

TEST(ClipboardClaimRule, OnlyOurLastCopyIsEverCleared) {
    ClipboardClaim claim = {0, false};
    EXPECT_FALSE(ClipboardStillOurs(claim, 0)) << "nothing copied yet";
    EXPECT_FALSE(ClipboardStillOurs(claim, 7));

    ClaimClipboard(&claim, 41);
    EXPECT_TRUE(ClipboardStillOurs(claim, 41));
    EXPECT_FALSE(ClipboardStillOurs(claim, 42)) << "another program copied since";

    // A second copy: only its number is ours now.
    ClaimClipboard(&claim, 45);
    EXPECT_FALSE(ClipboardStillOurs(claim, 41));
    EXPECT_TRUE(ClipboardStillOurs(claim, 45));

    ReleaseClaim(&claim);
    EXPECT_FALSE(ClipboardStillOurs(claim, 45)) << "cleared once, never again";

    // Without a sequence number nothing could tell our text from another.
    ClaimClipboard(&claim, 0);
    EXPECT_FALSE(ClipboardStillOurs(claim, 0));
}

}  // namespace
