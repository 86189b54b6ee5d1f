// The status bar's texts and the clipboard countdown's arithmetic.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "app/statustext.h"

namespace {

// Checks the wording of the status texts and the arithmetic behind the clipboard countdown. The
// text functions write into a buffer of a given size, and small helpers turn some of them into
// functions returning a string, so that results can be compared directly. The two countdown
// functions belong together: one gives the number to show, the other how long that number stays
// right.
std::string LogIn(bool loggedIn, const char* name) {
    char out[StatusTextCapacity];
    LogInStatusText(loggedIn, name, out, sizeof out);
    return out;
}

std::string Count(bool loggedIn, uint32_t count) {
    char out[StatusTextCapacity];
    EntryCountText(loggedIn, count, out, sizeof out);
    return out;
}

std::string Copied(CopiedField field, uint32_t seconds) {
    char out[StatusTextCapacity];
    CopiedText(field, seconds, out, sizeof out);
    return out;
}

TEST(StatusText, NamesWhoIsLoggedIn) {
    EXPECT_EQ("Logged in as alice", LogIn(true, "alice"));
    // The name is ignored when nobody is logged in.
    EXPECT_EQ("Nobody is logged in", LogIn(false, "alice"));
    EXPECT_EQ("Nobody is logged in", LogIn(false, ""));
    // The longest name there is fits whole.
    const std::string longest(29, 'Z');
    // The 13 characters before the name and its 29 make 42, so the capacity must be at least 43
    // with the terminator.
    EXPECT_EQ("Logged in as " + longest, LogIn(true, longest.c_str()));
}

// Zero takes the plural, and without a login the text is empty whatever the count.
TEST(StatusText, CountsEntriesInTheSingularAndPlural) {
    const struct {
        bool loggedIn;
        uint32_t count;
        const char* text;
    } cases[] = {
        {true, 0, "0 entries"},   {true, 1, "1 entry"},         {true, 2, "2 entries"},
        {true, 11, "11 entries"}, {true, 100000, "100000 entries"}, {false, 0, ""},
        {false, 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Count(c.loggedIn, c.count)) << c.loggedIn << " " << c.count;
}

TEST(StatusText, NamesTheCopiedFieldAndTheSecondsLeft) {
    EXPECT_EQ("User name copied, cleared in 12 s", Copied(CopiedUserName, 12));
    EXPECT_EQ("Password copied, cleared in 1 s", Copied(CopiedPassword, 1));
    EXPECT_STREQ("Clipboard cleared", ClipboardClearedText);
}

TEST(StatusText, TellsTheTimeOfAnUpdateFromElsewhereOnA24HourClock) {
    char out[StatusTextCapacity];
    // Hour and minute are each padded to two digits, so 9 and 5 give 09:05.
    UpdatedElsewhereText(9, 5, out, sizeof out);
    EXPECT_STREQ("Updated with changes made elsewhere at 09:05", out);
    UpdatedElsewhereText(23, 59, out, sizeof out);
    EXPECT_STREQ("Updated with changes made elsewhere at 23:59", out);
    UpdatedElsewhereText(0, 0, out, sizeof out);
    EXPECT_STREQ("Updated with changes made elsewhere at 00:00", out);
}

TEST(StatusText, CountsChangesNotSavedInTheSingularAndPlural) {
    const struct {
        uint32_t count;
        const char* text;
    } cases[] = {{1, "1 change not saved"}, {2, "2 changes not saved"}, {120, "120 changes not saved"}};
    for (const auto& c : cases) {
        char out[StatusTextCapacity];
        UnsavedChangesText(c.count, out, sizeof out);
        EXPECT_STREQ(c.text, out);
    }
}

// With no backups left on the old password, the part after the semicolon is dropped altogether.
TEST(StatusText, SaysTheMasterPasswordChangedAndHowManyBackupsKeptTheOldOne) {
    const struct {
        uint32_t left;
        const char* text;
    } cases[] = {
        {0, "Master password changed"},
        {1, "Master password changed; 1 backup kept the old one"},
        {7, "Master password changed; 7 backups kept the old one"},
    };
    for (const auto& c : cases) {
        char out[StatusTextCapacity];
        PasswordChangedText(c.left, out, sizeof out);
        EXPECT_STREQ(c.text, out);
    }
}

TEST(StatusText, ATooSmallBufferIsCutShortAndTerminated) {
    char out[8];
    memset(out, 'x', sizeof out);
    LogInStatusText(true, "alice", out, sizeof out);
    // Eight bytes hold seven characters and the terminator, so the cut falls just after the space.
    EXPECT_STREQ("Logged ", out);
    char untouched = 'q';
    // With size 0 not even a terminator may be written.
    LogInStatusText(true, "alice", &untouched, 0);
    EXPECT_EQ('q', untouched);
}

// A started second counts as whole: 11001 ms shows 12 and 11000 ms shows 11. At 0 ms the number
// stays at 1.
TEST(StatusCountdown, RoundsUpToWholeSecondsAndNeverShowsZero) {
    const struct {
        uint32_t msLeft, seconds;
    } cases[] = {{12000, 12}, {11999, 12}, {11001, 12}, {11000, 11}, {1500, 2},
                 {1000, 1},   {999, 1},     {1, 1},      {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.seconds, CountdownSeconds(c.msLeft)) << c.msLeft;
}

// 1500 ms shows 2, and after 500 ms the remaining 1000 ms shows 1. On a whole second the number
// has just changed, so the wait is a full 1000 ms.
TEST(StatusCountdown, WaitsExactlyUntilTheShownNumberDrops) {
    const struct {
        uint32_t msLeft, wait;
    } cases[] = {{12000, 1000}, {11999, 999}, {1500, 500}, {1000, 1000}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.wait, MsUntilCountdownChanges(c.msLeft)) << c.msLeft;
        // After the wait the number is one lower (or the count is over).
        if (c.msLeft > 1000) {
            // At 11999 ms the wait of 999 leaves 11000, which shows 11 instead of 12. From 1000 ms
            // down the number stays at 1, so this would not hold there.
            EXPECT_EQ(CountdownSeconds(c.msLeft) - 1, CountdownSeconds(c.msLeft - c.wait))
                << c.msLeft;
        }
    }
}

}  // namespace
