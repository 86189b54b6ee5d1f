// Copy User Name and Copy Password: what reaches the clipboard, which row it
// comes from, that the list never shows it, and when the program takes it
// away again. The delay is shortened through the program's test variable.
#include "safe/safefile.h"
#include "tests/e2e/driver_clipboardholder.h"
#include "tests/e2e/hushcabinet.h"

namespace {

// The two passwords differ, so the text on the clipboard tells which row was copied. Mail has no
// user name on purpose: it is the row whose Copy User Name has nothing to copy.
const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "", "m41l"),
};

// The written zero and the literal's own terminator make two zero bytes, which close the list of
// variables. The delay of 600000 ms is ten minutes, so in tests that use it an emptied clipboard
// is the work of something other than the delay.
const char LongDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=600000\0";
const char ShortDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=1500\0";
// Must stay equal to the number in ShortDelay: the test of a later text derives its waiting time
// from it.
const int ShortDelayMs = 1500;

// Gives each test an empty clipboard and a new safe of two entries. The clipboard belongs to the
// whole desktop session and not to the program under test, so it is emptied again afterwards and
// no text passes from one test to the next.
class Copy : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(EmptyTheClipboard());
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    }
    void TearDown() override {
        HushcabinetTest::TearDown();
        EmptyTheClipboard();
    }
    // The row showing the entry with this description.
    static int RowOf(const App& app, const std::string& description) {
        // The list is sorted, so an entry's index in Entries is not its row; the description in
        // column 0 finds it. The first match wins, and -1 means that no row has it.
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (ListCellText(app.list, row, 0) == description) return row;
        return -1;
    }
};

// A failed read gives a text that no test copies, so a wait for a certain text simply tries again.
std::string ClipboardText() {
    ClipboardContents contents;
    return ReadClipboard(&contents) ? contents.Text() : "(unreadable)";
}

// Commands are posted and keys are queued, so the copy comes some time after the call that asked
// for it; the text is polled for and not read once.
bool WaitForClipboardText(const std::string& text, int timeoutMs = DefaultTimeoutMs) {
    return WaitFor([&] { return ClipboardText() == text; }, timeoutMs);
}

bool CopyCommandsGrayed(const App& app) {
    return MenuItemGrayed(app.main, CmdCopyUserName) && MenuItemGrayed(app.main, CmdCopyPassword);
}

// Not the opposite of CopyCommandsGrayed: with one command grayed and the other not, both
// functions return false. A state of -1 counts as not enabled.
bool CopyCommandsEnabled(const App& app) {
    int user = MenuItemState(app.main, CmdCopyUserName);
    int pass = MenuItemState(app.main, CmdCopyPassword);
    return user != -1 && pass != -1 && !(user & MF_GRAYED) && !(pass & MF_GRAYED);
}

TEST_F(Copy, TheFieldGoesAsTextWithTheThreeMarkersAndTheListStaysMasked) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    EXPECT_TRUE(CopyCommandsGrayed(app)) << "no row is selected or focused yet";
    int bank = RowOf(app, "Bank");
    ASSERT_NE(-1, bank);
    ASSERT_TRUE(ClickListRow(app.list, bank));
    EXPECT_TRUE(WaitFor([&] { return CopyCommandsEnabled(app); }));

    // Key presses go to the window in front, so without this Ctrl+B and Ctrl+C could reach another
    // program.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('B', VK_CONTROL);
    ASSERT_TRUE(WaitForClipboardText("alice01")) << "Ctrl+B gave " << ClipboardText();
    PressKey('C', VK_CONTROL);
    ASSERT_TRUE(WaitForClipboardText("b4nk!")) << "Ctrl+C gave " << ClipboardText();

    ClipboardContents contents;
    ASSERT_TRUE(ReadClipboard(&contents));
    const ClipboardFormat* text = contents.Find("CF_TEXT");
    ASSERT_TRUE(text);
    // The length 6 takes in the five characters and the zero after them. Only the first six bytes
    // are compared because a global memory block can be larger than what was asked for.
    EXPECT_EQ(std::string("b4nk!", 6), text->data.substr(0, 6)) << "the bytes and their terminator";
    const ClipboardFormat* monitors = contents.Find("ExcludeClipboardContentFromMonitorProcessing");
    ASSERT_TRUE(monitors) << "not kept from clipboard monitors";
    // Empty; Wine keeps no block of no bytes and gives a single zero byte.
    EXPECT_TRUE(monitors->data.empty() || monitors->data == std::string(1, '\0'))
        << monitors->data.size() << " bytes";
    for (const char* marker : {"CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
        SCOPED_TRACE(marker);
        const ClipboardFormat* format = contents.Find(marker);
        ASSERT_TRUE(format);
        EXPECT_EQ(std::string(4, '\0'), format->data) << "a DWORD 0";
    }

    // With the selection gone, the focused row is the one copied, and its
    // password stays masked in the list.
    ASSERT_TRUE(ClickListRow(app.list, bank, true));
    // The second click took the row out of the selection but left the focus on it; without this
    // check the copy below could come from a selected row.
    ASSERT_EQ(0, ListSelectedCount(app.list));
    EXPECT_TRUE(WaitFor([&] { return CopyCommandsEnabled(app); })) << "a focused row can be copied";
    // Ctrl+C has already left "b4nk!" there. Without emptying it first, the wait below would
    // succeed at once even if the command did nothing.
    ASSERT_TRUE(EmptyTheClipboard());
    PostCommand(app.main, CmdCopyPassword);   // as the Passwords menu sends it
    ASSERT_TRUE(WaitForClipboardText("b4nk!")) << "the focused row gave " << ClipboardText();
    EXPECT_EQ(PasswordMask, ListCellText(app.list, bank, 2));
    Snap("copied-masked");

    // The first selected row wins over the focused one.
    int mail = RowOf(app, "Mail");
    ASSERT_TRUE(ClickListRow(app.list, mail));
    PostCommand(app.main, CmdCopyPassword);
    EXPECT_TRUE(WaitForClipboardText("m41l"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Copy, AnEmptyFieldLeavesTheClipboardAsItWas) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    ASSERT_TRUE(SetClipboardText("kept"));
    // Windows raises this number at every change of the clipboard, so even the same text written
    // again would show. It is read after "kept" is set, so that the test's own change does not
    // count.
    DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));   // no user name
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('B', VK_CONTROL);
    // There is no event to wait for when nothing should happen; this lets the program deal with
    // the key before the number is compared.
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(before, GetClipboardSequenceNumber()) << "the clipboard was touched";
    EXPECT_EQ("kept", ClipboardText());
    ASSERT_TRUE(Exit(&app));
    EXPECT_EQ("kept", ClipboardText()) << "Exit took another program's text";
}

TEST_F(Copy, TheDelayEmptiesOurCopyButNeverALaterText) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, ShortDelay));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "still there: " << ClipboardText();
    EXPECT_TRUE(LoggedIn(app)) << "the delay only empties the clipboard";

    // Another program copies after us: its text outlives the delay, and
    // Exit leaves it too.
    PostCommand(app.main, CmdCopyPassword);
    // The delay had emptied the clipboard, so this text can only come from the second copy, which
    // starts a new delay.
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    ASSERT_TRUE(SetClipboardText("newer"));
    // This wait must run out for the test to pass: 3 * 1500 = 4500 ms, well past the moment when
    // the delay of the second copy ends.
    EXPECT_FALSE(WaitFor([] { return ClipboardText() != "newer"; }, 3 * ShortDelayMs))
        << "the newer text was replaced by " << ClipboardText();
    ASSERT_TRUE(Exit(&app));
    EXPECT_EQ("newer", ClipboardText());
}

TEST_F(Copy, LogOutAndExitEmptyOurCopy) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyUserName);
    ASSERT_TRUE(WaitForClipboardText("alice01"));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "Log Out left " << ClipboardText();
    EXPECT_TRUE(CopyCommandsGrayed(app)) << "nothing to copy while logged out";

    // The same process logs in again, so the second half also shows that copying still works after
    // a log-out has emptied the clipboard.
    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    ASSERT_TRUE(Exit(&app));
    // Read once, without a wait: the clipboard must already be empty when Exit returns.
    EXPECT_TRUE(ClipboardEmpty()) << "Exit left " << ClipboardText();
}

// Another program holds the clipboard open at the moment of the log-out:
// our copy is taken away as soon as it lets go, on every way of logging out,
// and also at the end of the program, which waits up to two seconds for it.
TEST_F(Copy, AClipboardHeldOpenAtTheLogOutIsEmptiedOnceItIsFree) {
    enum Way { LogOutCommand, Lock, Idle, ExitCommand, SessionEnd };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{LogOutCommand, "Log Out"}, {Lock, "lock"}, {Idle, "idle"},
                {ExitCommand, "Exit"},      {SessionEnd, "end of the session"}};
    // Building a string from LongDelay stops at its first zero, so the separator is added again by
    // hand, then the second variable and the two closing zeros. With the shortened minute, an
    // Idle_Minutes of 1 runs out after about 2 seconds.
    const std::string environment =
        std::string(LongDelay) + '\0' + "HUSHCABINET_TEST_MINUTE_MS=2000" + '\0' + '\0';
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(EmptyTheClipboard());
        DeleteSettingsKey();
        // Only the idle case gets a limit; 0 for the others keeps an idle log-out from taking the
        // place of the one being tested.
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", way.way == Idle ? 1 : 0));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, environment.c_str()));
        ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
        PostCommand(app.main, CmdCopyPassword);
        ASSERT_TRUE(WaitForClipboardText("b4nk!"));

        ClipboardHolder holder;
        // Held only after the copy has arrived, since the program needs the clipboard itself to
        // make it, and before the log-out, so that the first attempt to empty it meets a clipboard
        // in use.
        ASSERT_TRUE(holder.Hold()) << "the clipboard could not be held";
        switch (way.way) {
        case LogOutCommand:
        case ExitCommand: PostCommand(app.main, way.way == ExitCommand ? CmdExit : CmdLogOut); break;
        case Lock: PostMessageA(app.main, 0x02B1, 7, 0); break;   // WM_WTSSESSION_CHANGE, lock
        // Nothing is sent: the log-out has to come from the quiet time alone.
        case Idle: break;
        case SessionEnd: PostMessageA(app.main, WM_ENDSESSION, TRUE, 0); break;
        }
        // The log-out must complete while the clipboard is still held; only then is it released.
        // In the two cases that end the program, the release has to fall within the time it waits
        // before it goes.
        ASSERT_TRUE(WaitForLoggedIn(app, false));
        ASSERT_TRUE(holder.Release());
        bool ends = way.way == ExitCommand || way.way == SessionEnd;
        if (ends) {
            DWORD code = 99;
            ASSERT_TRUE(WaitForExit(&app.process, &code)) << "the program did not end";
            EXPECT_EQ(0u, code);
        }
        EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "left " << ClipboardText();
        if (ends) continue;
        // After a lock or an idle log-out the log-in dialog comes up by itself and is cancelled
        // before Exit. The Log Out command brings none.
        if (way.way != LogOutCommand) {
            HWND login = WaitForDialog(app.pid, LoginCaption);
            ASSERT_TRUE(login) << "no greeting";
            ClickButton(login, IDCANCEL);
            ASSERT_TRUE(WaitForWindowGone(login));
        }
        ASSERT_TRUE(Exit(&app));
    }
}

// A right-click moves only the focus to its row, which keeps its password
// hidden; the row menu then acts on that row, not on the selection.
TEST_F(Copy, TheRowMenuOfARightClickActsOnItsRowUnseen) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    int bank = RowOf(app, "Bank"), mail = RowOf(app, "Mail");
    // Mail is selected and Bank right-clicked, so a command that acted on the selection would copy
    // "m41l" or delete the wrong entry.
    ASSERT_TRUE(ClickListRow(app.list, mail));
    ASSERT_TRUE(RightClickListRow(app.list, bank));
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu) << "no row menu";
    EXPECT_EQ(bank, ListFocusedRow(app.list));
    EXPECT_EQ(mail, ListOnlySelectedRow(app.list)) << "the selection changed";
    EXPECT_EQ(PasswordMask, ListCellText(app.list, bank, 2));
    Snap("row-menu");
    ASSERT_TRUE(ChooseFromPopupMenu(app, menu, CmdCopyPassword));
    EXPECT_TRUE(WaitForClipboardText("b4nk!")) << "copied " << ClipboardText();
    EXPECT_EQ(PasswordMask, ListCellText(app.list, bank, 2));
    EXPECT_EQ(mail, ListOnlySelectedRow(app.list));

    ASSERT_TRUE(RightClickListRow(app.list, bank));
    menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(ChooseFromPopupMenu(app, menu, CmdDeleteEntries));
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 1));
    EXPECT_EQ("Mail", ListCellText(app.list, 0, 0)) << "not the row clicked was deleted";
    // The file is read while the program still runs, so the deletion must have been stored by then
    // and not only at Exit.
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries({Entries[1]}, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

// The longest password a safe keeps reaches the clipboard whole.
TEST_F(Copy, TheLongestPasswordIsCopiedWhole) {
    // The last character differs from the rest, and the length is exactly MaxFieldLength. A copy
    // short by one byte would lose the Z and never match. The new safe replaces the one from
    // SetUp, hence the single row.
    std::string longest(MaxFieldLength - 1, 'p');
    longest += 'Z';
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Long", "u", longest)}));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1, LongDelay));
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdCopyPassword);
    EXPECT_TRUE(WaitForClipboardText(longest)) << ClipboardText().size() << " bytes copied";
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Copy, TheEndOfTheSessionEmptiesOurCopy) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    // What the system sends once every program has agreed to the end.
    PostMessageA(app.main, WM_ENDSESSION, TRUE, 0);
    // Exit is not called here, because this message ends the program by itself, as the session
    // case above checks.
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "left " << ClipboardText();
}

}  // namespace
