// The status bar at the foot of the main window: who is logged in, how many
// entries there are, the clipboard's countdown after a copy, the note of an
// update made elsewhere; its place below
// the list at 96 and 144 DPI, with the stored geometry left as it was; and
// the README's screenshots, taken at 96 DPI.
#include "tests/e2e/hushcabinet.h"

#include <commctrl.h>
#include <stdio.h>

namespace {

// Indexes of the parts from left to right. PartCount comes last and so equals 5; a part added
// before it raises the number that the first test compares with the bar's own count.
enum { UserPart, CountPart, KeyPart, ClipboardPart, UpdatePart, PartCount };

// Tests find these rows by description through RowOf, so they do not depend on the order in which
// the list sorts them.
const std::vector<Entry> TwoEntries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "alice@mail", "m41l"),
};

// The written \0 and the literal's own terminator make two zeros at the end, the way a block of
// environment strings ends. 600000 ms is 600 s, the first number the countdown shows, and far
// longer than a test runs, so the program's own clear cannot interfere.
const char LongDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=600000\0";
// 3000 ms gives the texts for 3, 2 and 1 s and then the clear, short enough for a test to wait
// out.
const char ShortDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=3000\0";

class Status : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        // The clipboard is shared with the rest of the desktop, so text left there beforehand
        // could upset the checks for an empty one. A failure here keeps the test body from
        // running.
        ASSERT_TRUE(EmptyTheClipboard());
    }
    void TearDown() override {
        HushcabinetTest::TearDown();
        // A test that stops halfway may leave a copied password behind; this takes it out before
        // the next test.
        EmptyTheClipboard();
    }

    static HWND Bar(const App& app) { return FindStatusBar(app.main); }

    // Waits until the log-in and count parts read as given.
    static ::testing::AssertionResult ShowsSession(const App& app, const std::string& user,
                                                   const std::string& count) {
        HWND bar = Bar(app);
        if (!bar) return ::testing::AssertionFailure() << "no status bar";
        // Both parts must match in the same pass of the poll, so a new user name beside an old
        // count does not pass.
        if (WaitFor([&] {
                return StatusPartText(bar, UserPart) == user && StatusPartText(bar, CountPart) == count;
            }))
            return ::testing::AssertionSuccess();
        // The bar is read again for the message, so the text reported can be newer than the one
        // last compared.
        return ::testing::AssertionFailure() << "the status bar shows " << DescribeStatus(bar)
                                             << ", not [" << user << "] [" << count << "]";
    }

    // Every text the clipboard's part shows, in order, until it shows last
    // (or the time is up).
    static std::vector<std::string> WatchClipboardPart(HWND bar, const std::string& last,
                                                       int timeoutMs) {
        std::vector<std::string> seen;
        // A text is added when it differs from the one before: readings "", "", "3 s", "3 s" give
        // two items. It is added before the comparison, so last is in the result when it was
        // reached. On a timeout the caller sees a list without it, which is why WaitFor's own
        // result is not used.
        WaitFor([&] {
            std::string text = StatusPartText(bar, ClipboardPart);
            if (seen.empty() || seen.back() != text) seen.push_back(text);
            return text == last;
        }, timeoutMs);
        return seen;
    }

    // Column 0 holds the description. The result is -1 when no row matches, and a row number holds
    // until the list changes, so look it up again after an add or a delete.
    static int RowOf(const App& app, const std::string& description) {
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (ListCellText(app.list, row, 0) == description) return row;
        return -1;
    }
};

// Puts each text in quotes on its own line, so that an empty reading is still visible in a failure
// message.
std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += "\n  \"" + text + "\"";
    return out;
}

// Follows one run of the program through log-in, add, delete, log-out and the creation of a user,
// comparing the bar after each step. The waits in ShowsSession matter, since the commands are
// posted and the bar changes some time later.
TEST_F(Status, NamesWhoIsLoggedInAndCountsTheEntriesThroughEveryChange) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", TwoEntries));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    HWND bar = Bar(app);
    ASSERT_TRUE(bar) << "the main window has no status bar";
    EXPECT_EQ(app.main, GetParent(bar));
    EXPECT_EQ(IDC_STATUSBAR, GetDlgCtrlID(bar));
    EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & SBARS_SIZEGRIP) << "no size grip";
    EXPECT_EQ(PartCount, StatusPartCount(bar));
    // With nobody logged in the count is empty, not "0 entries"; that text belongs to a user whose
    // safe is empty, as bob's is below.
    EXPECT_TRUE(ShowsSession(app, "Nobody is logged in", ""));
    EXPECT_EQ("", StatusPartText(bar, ClipboardPart));
    EXPECT_EQ("", StatusPartText(bar, UpdatePart));

    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "2 entries"));

    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, MakeEntry("Shop", "al", "sh0p")));
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "3 entries"));

    // Two deleted at once: the singular.
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    // The last argument adds this row to the selection instead of replacing it. Both rows go, and
    // 3 - 2 leaves the single entry that needs the singular.
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Shop"), true));
    PostCommand(app.main, CmdDeleteEntries);
    EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "1 entry"));
    Snap("one-entry");

    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(ShowsSession(app, "Nobody is logged in", ""));

    // A new user: logged in with an empty safe.
    login = OpenLoginDialog(app);
    // The first dialog ended with alice's log-in, so its handle is of no use here and a new one is
    // needed.
    ASSERT_TRUE(login);
    ASSERT_TRUE(CreateUserFromLogin(app, login, "bob", "s3cret"));
    EXPECT_TRUE(ShowsSession(app, "Logged in as bob", "0 entries"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Status, CountsDownTheCopyUntilTheProgramClearsIt) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", TwoEntries));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, ShortDelay));
    HWND bar = Bar(app);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    // The copy is made with a real key press and not a posted command, so the main window has to
    // be in front to receive it.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('C', VK_CONTROL);
    // 3 s: 3, 2 and 1 seconds, a second each, then the clear.
    std::vector<std::string> seen = WatchClipboardPart(bar, "Clipboard cleared", 10000);
    // The whole sequence is compared, so a skipped second, a repeated one or an extra "0 s" fails.
    // The watch may last 10 s, well beyond the 3 s the countdown needs.
    const std::vector<std::string> expected = {
        "Password copied, cleared in 3 s", "Password copied, cleared in 2 s",
        "Password copied, cleared in 1 s", "Clipboard cleared"};
    // The first reading may come before the copy.
    if (!seen.empty() && seen.front() == "") seen.erase(seen.begin());
    // At most one empty text was dropped, and that from the front; an empty one between the
    // countdown and the clear would still make the lists differ.
    EXPECT_EQ(expected, seen) << "the clipboard's part showed" << Joined(seen);
    // The bar merely says that the clipboard was cleared; this looks at the clipboard itself.
    EXPECT_TRUE(ClipboardEmpty());
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "2 entries"));
    Snap("cleared");

    // The user name, the same way.
    PostCommand(app.main, CmdCopyUserName);
    // The part still reads "Clipboard cleared" from the password's copy. Waiting for the 3 s text
    // first shows that a new countdown has begun; without it the next wait could succeed at once
    // on the old text.
    EXPECT_TRUE(WaitForStatusText(bar, ClipboardPart, "User name copied, cleared in 3 s"))
        << DescribeStatus(bar);
    EXPECT_TRUE(WaitForStatusText(bar, ClipboardPart, "Clipboard cleared")) << DescribeStatus(bar);
    ASSERT_TRUE(Exit(&app));
}

// Covers the two ways a countdown ends before its time: the clipboard gets newer text from
// outside, or the user logs out. In both the part goes empty and does not say "Clipboard cleared".
TEST_F(Status, AnotherProgramsNewerTextAndLogOutEmptyTheClipboardsPart) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", TwoEntries));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    HWND bar = Bar(app);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    PostCommand(app.main, CmdCopyUserName);
    ASSERT_TRUE(WaitForStatusText(bar, ClipboardPart, "User name copied, cleared in 600 s"))
        << DescribeStatus(bar);
    // The step from 600 to 599 shows that the countdown is running, so that the empty part
    // expected next means it was stopped.
    EXPECT_TRUE(WaitForStatusText(bar, ClipboardPart, "User name copied, cleared in 599 s"))
        << "the countdown does not run: " << DescribeStatus(bar);
    // The test's own process sets this text, which to the program is a copy made by somebody else.
    ASSERT_TRUE(SetClipboardText("newer"));
    EXPECT_TRUE(WaitForStatusText(bar, ClipboardPart, "", 5000))
        << "after another program's copy: " << DescribeStatus(bar);
    // And it stays empty: nothing counts on.
    EXPECT_FALSE(WaitFor([&] { return StatusPartText(bar, ClipboardPart) != ""; }, 2500))
        << DescribeStatus(bar);

    // After the interrupted countdown a new copy starts again from the full 600 s, which also
    // gives the log-out below a running countdown to end.
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForStatusText(bar, ClipboardPart, "Password copied, cleared in 600 s"));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    // Far less than 600 s has passed, so it is the log-out that empties the clipboard here, not
    // the delay.
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); }));
    EXPECT_TRUE(ShowsSession(app, "Nobody is logged in", ""));
    EXPECT_TRUE(WaitForStatusText(bar, ClipboardPart, "")) << "after log-out: " << DescribeStatus(bar);
    // This wait is meant to run out: 1500 ms is longer than one step of the countdown, so a timer
    // still running would have written its text by then.
    EXPECT_FALSE(WaitFor([&] { return StatusPartText(bar, ClipboardPart) != ""; }, 1500))
        << DescribeStatus(bar);
    ASSERT_TRUE(Exit(&app));
}

// The note reads "Updated with changes made elsewhere at HH:MM", the time
// of the update by the local clock (a minute may turn between the two).
::testing::AssertionResult NotesAnUpdateNow(HWND bar) {
    std::string shown;
    // Any text ends the wait; whether it is the right one is decided below, so a wrong note is
    // reported with its wording and not as a missing one.
    bool found = WaitFor([&] {
        shown = StatusPartText(bar, UpdatePart);
        return !shown.empty();
    });
    if (!found) return ::testing::AssertionFailure() << "no update noted: " << DescribeStatus(bar);
    SYSTEMTIME now;
    // The clock is read after the note was seen, so the note's minute can be the same or earlier,
    // never later. That is why the loop steps back and not forward.
    GetLocalTime(&now);
    char expected[2][64];
    for (int back = 0; back < 2; ++back) {
        // Counts in minutes of the day; adding 24 * 60 keeps the value from going negative at
        // midnight. At 00:00 with back 1 it is (0 - 1 + 1440) % 1440 = 1439, which prints as
        // 23:59.
        int minutes = (now.wHour * 60 + now.wMinute - back + 24 * 60) % (24 * 60);
        snprintf(expected[back], sizeof expected[back],
                 "Updated with changes made elsewhere at %02d:%02d", minutes / 60, minutes % 60);
    }
    if (shown == expected[0] || shown == expected[1]) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the note reads \"" << shown << "\", not \""
                                         << expected[0] << "\"";
}

TEST_F(Status, AnUpdateFromElsewhereIsNotedUntilTheNextChangeAndTheLogOut) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", TwoEntries));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    HWND bar = Bar(app);
    ASSERT_TRUE(bar);
    EXPECT_EQ("", StatusPartText(bar, UpdatePart));

    // Another program writes the safe: the list and the bar follow.
    std::vector<Entry> three = TwoEntries;
    three.push_back(MakeEntry("Club", "al", "c1ub"));
    // Replaces the safe of the logged-in user while the program runs. The name and the password
    // stay the same, so the running session can still read it.
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", three));
    // Three rows show that the new file has been taken in; the checks of the bar come after that.
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "3 entries"));
    EXPECT_TRUE(NotesAnUpdateNow(bar));

    // The user's own change ends the note.
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, MakeEntry("Shop", "al", "sh0p")));
    EXPECT_TRUE(ShowsSession(app, "Logged in as alice", "4 entries"));
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "")) << "after a change: " << DescribeStatus(bar);

    // Noted again after the next update, and ended by the log-out.
    std::vector<Entry> stored;
    // Starts from what the program itself saved, four entries, so the rewritten safe differs from
    // it by one removed entry.
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    // Which entry goes does not matter, but the count has to change: WaitForRowCount below could
    // not tell an update that left four rows from none at all.
    stored.pop_back();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", stored));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    // The part was seen empty after the user's own change, so a note here comes from the second
    // update and is not left over from the first.
    EXPECT_TRUE(NotesAnUpdateNow(bar));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "")) << "after log-out: " << DescribeStatus(bar);
    ASSERT_TRUE(Exit(&app));
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// The bar along the bottom of the client area, the list filling the rest.
::testing::AssertionResult ListAboveBar(const App& app) {
    HWND bar = FindStatusBar(app.main);
    if (!bar) return ::testing::AssertionFailure() << "no status bar";
    // The client area is taken in screen coordinates, because the rectangles of the bar and the
    // list are in them too.
    const RECT client = ClientRectOnScreen(app.main);
    const RECT barRect = WindowRect(bar), listRect = WindowRect(app.list);
    // Both expected rectangles share the bar's measured top, so the two windows must meet with no
    // gap or overlap. For a client area of (0, 0)-(800, 600) and a bar top of 578, the bar must be
    // (0, 578)-(800, 600) and the list (0, 0)-(800, 578).
    const RECT below = {client.left, barRect.top, client.right, client.bottom};
    const RECT above = {client.left, client.top, client.right, barRect.top};
    // The least height of 10 is needed because a bar of no height at the bottom edge would equal
    // its expected rectangle and pass.
    if (barRect.bottom - barRect.top < 10 || !EqualRect(&barRect, &below) ||
        !EqualRect(&listRect, &above))
        return ::testing::AssertionFailure() << "the list is at " << Text(listRect)
                                             << ", the bar at " << Text(barRect)
                                             << ", the client area " << Text(client);
    return ::testing::AssertionSuccess();
}

TEST_F(Status, TheListStaysAboveTheBarAfterTheWindowWasHiddenAndRestored) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    // Checked once before hiding, so that a failure after the restore can be put down to the
    // hiding.
    EXPECT_TRUE(ListAboveBar(app));
    PostCommand(app.main, CmdResideOnTaskbar);
    // The menu's check mark shows that the posted command has been handled; minimizing earlier
    // could still follow the old setting, and the window might not hide.
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));
    ASSERT_TRUE(MinimizeMain(app));
    ASSERT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "not hidden";
    ASSERT_TRUE(RestoreMain(app));
    // The layout may settle a little after the window returns, hence the wait. The second call,
    // for the message, runs only when the expectation fails.
    EXPECT_TRUE(WaitFor([&] { return (bool)ListAboveBar(app); })) << ListAboveBar(app).message();
    ASSERT_TRUE(Exit(&app));
}

// In the order of stored[] in the test below, which pairs the two by index: left, top, width,
// height.
const char* const PlacementNames[] = {"Main_Window_Dim_x", "Main_Window_Dim_y", "Main_Window_Dim_dx",
                                      "Main_Window_Dim_dy"};
// Paired by index with columns[] in the test below.
const char* const ColumnNames[] = {"Main_Listview_Dim_col0", "Main_Listview_Dim_col1",
                                   "Main_Listview_Dim_col2"};

// What one pass measures, kept so that the passes at 96 and 144 DPI can be compared once both are
// done.
struct BarLook {
    int barHeight;
    std::vector<int> partWidths;   // all but the last, which takes the rest
};

// Runs the program twice from the same stored geometry, at 96 and then at 144 DPI. The window and
// the columns must keep their stored pixels, while the bar and its parts must grow with the DPI.
TEST_F(Status, ScalesWithTheDpiBelowTheListAndLeavesTheStoredGeometryAsItWas) {
    const int stored[] = {60, 50, 1100, 700};
    const int columns[] = {150, 120, 90};
    const int dpis[] = {96, 144};
    BarLook looks[2];
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(std::to_string(dpis[pass]) + " DPI");
        // Set before the program starts and held to the end of the pass.
        LogPixelsGuard dpi(dpis[pass]);
        // Removes what the first pass left in the settings, so both passes start from just the
        // values written below.
        DeleteSettingsKey();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", TwoEntries));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, PlacementNames[i], stored[i]));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, ColumnNames[i], columns[i]));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
        HWND bar = Bar(app);
        ASSERT_TRUE(bar);
        ASSERT_TRUE(ShowsSession(app, "Logged in as alice", "2 entries"));

        const RECT window = WindowRect(app.main);
        // The settings hold a position and a size, a RECT holds corners: 60 + 1100 gives a right
        // edge of 1160, and 50 + 700 a bottom of 750. These are the same at both DPIs.
        const RECT expected = {stored[0], stored[1], stored[0] + stored[2], stored[1] + stored[3]};
        EXPECT_TRUE(EqualRect(&window, &expected)) << "placed at " << Text(window);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(columns[i], ListColumnWidth(app.list, i)) << i;

        EXPECT_TRUE(ListAboveBar(app));
        const RECT barRect = WindowRect(bar);
        looks[pass].barHeight = barRect.bottom - barRect.top;
        // Stops before the last part. That one takes what the others leave of a window equally
        // wide in both passes, so it does not grow by the DPI's ratio.
        for (int part = 0; part + 1 < PartCount; ++part) {
            RECT r;
            ASSERT_TRUE(StatusPartRect(bar, part, &r)) << part;
            looks[pass].partWidths.push_back(r.right - r.left);
        }
        RECT last;
        ASSERT_TRUE(StatusPartRect(bar, UpdatePart, &last));
        // partWidths.back() is the clipboard's part, the last one measured in the loop.
        EXPECT_GT(last.right - last.left, looks[pass].partWidths.back())
            << "the note of an update has the rest of the bar";
        EXPECT_TRUE(PaintNow(app.main));
        Snap("logged-in");
        ASSERT_TRUE(Exit(&app));

        // Read after the program has exited, so that anything it stores on the way out is covered.
        // The test wrote under the current user alone, yet the values are expected in both hives.
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            for (int i = 0; i < 4; ++i) {
                // No expected value is -1, so a failed read cannot look like a match.
                int32_t value = -1;
                EXPECT_TRUE(ReadSettingNumber(hive, PlacementNames[i], &value));
                EXPECT_EQ(stored[i], value) << PlacementNames[i];
            }
            for (int i = 0; i < 3; ++i) {
                int32_t value = -1;
                EXPECT_TRUE(ReadSettingNumber(hive, ColumnNames[i], &value));
                EXPECT_EQ(columns[i], value) << ColumnNames[i];
            }
        }
        // Clears the directory for the next pass; the program is then copied to exePath again so
        // that it can be started.
        MakeEmptyDirectory(dir);
        ASSERT_TRUE(CopyFileTo(HushcabinetExe(), exePath));
    }
    // 144 / 96 is 1.5, and the margin leaves room for rounding and font sizes. A bar going from 20
    // to 30 passes, one that stays at 20 gives 1.0 and fails.
    auto grew = [](int at96, int at144) {
        double ratio = (double)at144 / at96;
        return ratio > 1.3 && ratio < 1.7;
    };
    EXPECT_TRUE(grew(looks[0].barHeight, looks[1].barHeight))
        << "the bar is " << looks[0].barHeight << " high at 96 DPI and " << looks[1].barHeight
        << " at 144";
    // Has to stop the test when it fails, since the loop below indexes both vectors by the size of
    // the first.
    ASSERT_EQ(looks[0].partWidths.size(), looks[1].partWidths.size());
    for (size_t i = 0; i < looks[0].partWidths.size(); ++i)
        EXPECT_TRUE(grew(looks[0].partWidths[i], looks[1].partWidths[i]))
            << "part " << i << " is " << looks[0].partWidths[i] << " wide at 96 DPI and "
            << looks[1].partWidths[i] << " at 144";
}

// The README's pictures, cut to the main window: the list with a row's
// password shown and a copy counting down, the editor after Generate, and
// the delete question; at 96 DPI, in build/artifacts/e2e/readme/.
class Readme : public Status {
protected:
    void Picture(const App& app, const std::string& name) {
        // The window is painted before the capture, so the picture does not show a state from
        // before the last change. A failure here does not stop the test, and the later pictures
        // are still taken.
        EXPECT_TRUE(PaintNow(app.main));
        std::string path = JoinPath(JoinPath(WindowsPath(HC_E2E_ARTIFACTS), "readme"), name + ".bmp");
        EXPECT_TRUE(SaveWindowScreenshot(app.main, path)) << path;
    }
};

TEST_F(Readme, PicturesOfTheProgramInUseAt96Dpi) {
    // Fixes the scale, so the pictures do not depend on the setting of the machine that takes
    // them.
    LogPixelsGuard dpi(96);
    const std::vector<Entry> entries = {
        MakeEntry("Online banking", "dana.k", "Tr0ub4dor&3"),
        MakeEntry("E-mail", "dana@example.org", "correct horse"),
        MakeEntry("Library card", "D-40917", "1234"),
        MakeEntry("Cloud storage", "danak", "s3cret-cl0ud"),
    };
    ASSERT_TRUE(CreateSafe(SafePath("dana"), "pw", entries));
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Last_Sort", 0));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "dana", "pw", 4));
    HWND bar = Bar(app);
    ASSERT_TRUE(bar);

    int mail = RowOf(app, "E-mail");
    ASSERT_TRUE(ClickListRow(app.list, mail));
    // The click makes the password appear in column 2; the picture must not be taken before it is
    // there.
    ASSERT_TRUE(WaitFor([&] { return ListCellText(app.list, mail, 2) == "correct horse"; }));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('C', VK_CONTROL);
    // No delay is passed to StartLoggedIn here, so the countdown starts from the program's own 12
    // s. The picture has to follow soon, while it is still counting.
    ASSERT_TRUE(WaitForStatusText(bar, ClipboardPart, "Password copied, cleared in 12 s"))
        << DescribeStatus(bar);
    EXPECT_TRUE(ShowsSession(app, "Logged in as dana", "4 entries"));
    Picture(app, "main-window");

    PressKey(VK_RETURN);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    // entries[1] is the E-mail entry, so this confirms that Enter opened the editor on the
    // selected row.
    EXPECT_EQ(entries[1], EditorFields(editor));
    ASSERT_TRUE(ClickButton(editor, IDC_GENERATE));
    // The length tells the generated password from the old one: "correct horse" has 13 characters,
    // the new one 20.
    ASSERT_TRUE(WaitFor([&] { return ControlText(editor, IDC_PASSWORD).size() == 20; }));
    // Waits until the focus has moved to OK, so the picture shows the dialog at rest.
    ASSERT_TRUE(WaitForFocus(GetDlgItem(editor, IDOK)));
    EXPECT_TRUE(WaitForPainted(editor));
    Picture(app, "editor");
    ASSERT_TRUE(WaitUntilActive(editor));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(editor));

    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Library card")));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    HWND question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    EXPECT_TRUE(WaitForPainted(question));
    Picture(app, "delete-question");
    // Answered with No, so the entry stays and the count below is still 4.
    EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDNO));
    EXPECT_TRUE(ShowsSession(app, "Logged in as dana", "4 entries"));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
