// Copy User Name and Copy Password: what reaches the clipboard, which row it
// comes from, that the list never shows it, and when the program takes it
// away again. The delay is shortened through the program's test variable.
#include "tests/e2e/hushcabinet.h"

namespace {

const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "", "m41l"),
};

const char LongDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=600000\0";
const char ShortDelay[] = "HUSHCABINET_TEST_CLIPBOARD_MS=1500\0";
const int ShortDelayMs = 1500;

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
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (ListCellText(app.list, row, 0) == description) return row;
        return -1;
    }
};

std::string ClipboardText() {
    ClipboardContents contents;
    return ReadClipboard(&contents) ? contents.Text() : "(unreadable)";
}

bool WaitForClipboardText(const std::string& text, int timeoutMs = DefaultTimeoutMs) {
    return WaitFor([&] { return ClipboardText() == text; }, timeoutMs);
}

bool CopyCommandsGrayed(const App& app) {
    return MenuItemGrayed(app.main, CmdCopyUserName) && MenuItemGrayed(app.main, CmdCopyPassword);
}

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

    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('B', VK_CONTROL);
    ASSERT_TRUE(WaitForClipboardText("alice01")) << "Ctrl+B gave " << ClipboardText();
    PressKey('C', VK_CONTROL);
    ASSERT_TRUE(WaitForClipboardText("b4nk!")) << "Ctrl+C gave " << ClipboardText();

    ClipboardContents contents;
    ASSERT_TRUE(ReadClipboard(&contents));
    const ClipboardFormat* text = contents.Find("CF_TEXT");
    ASSERT_TRUE(text);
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
    ASSERT_EQ(0, ListSelectedCount(app.list));
    EXPECT_TRUE(WaitFor([&] { return CopyCommandsEnabled(app); })) << "a focused row can be copied";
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
    DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));   // no user name
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('B', VK_CONTROL);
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
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    ASSERT_TRUE(SetClipboardText("newer"));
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

    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    ASSERT_TRUE(Exit(&app));
    EXPECT_TRUE(ClipboardEmpty()) << "Exit left " << ClipboardText();
}

TEST_F(Copy, TheEndOfTheSessionEmptiesOurCopy) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, LongDelay));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdCopyPassword);
    ASSERT_TRUE(WaitForClipboardText("b4nk!"));
    // What the system sends once every program has agreed to the end.
    PostMessageA(app.main, WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "left " << ClipboardText();
}

}  // namespace
