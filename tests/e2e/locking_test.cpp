// Locking the safe at once: Ctrl+L logs out, the machine going to sleep
// logs out, and with "Log Out When Hidden" on, hiding or minimizing the
// window logs out.
#include "tests/e2e/hushcabinet.h"

namespace {

// Two rows, hence the count of 2 that each start waits for. ExpectLoggedOut compares the stored
// safe with this same list, so a test that changed an entry would need its own expectation.
const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "al", "m41l"),
};

// Posted by hand to the main window, so that no machine has to sleep for the test.
const UINT PowerMessage = 0x0218;   // WM_POWERBROADCAST
const WPARAM PowerSuspend = 4;      // PBT_APMSUSPEND
const WPARAM PowerResume = 18;      // PBT_APMRESUMEAUTOMATIC

class Locking : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        // The clipboard belongs to the whole session. Text left there by something else would end
        // the wait for the copied password before anything was copied.
        ASSERT_TRUE(EmptyTheClipboard());
    }
    void TearDown() override {
        HushcabinetTest::TearDown();
        // The clipboard outlives the program, and TearDown also runs after a failed assertion, so
        // a copied password does not stay behind.
        EmptyTheClipboard();
    }
    // Logged out, the list empty and the safe as it was.
    void ExpectLoggedOut(const App& app) {
        // This wait has to come first: the row count after it is read just once.
        EXPECT_TRUE(WaitForLoggedIn(app, false)) << "still logged in";
        EXPECT_EQ(0, ListRowCount(app.list));
        std::vector<Entry> stored;
        // The file is opened with the old password again, so a log-out that lost or altered an
        // entry shows up here.
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        EXPECT_TRUE(SameEntries(Entries, stored)) << Describe(stored);
    }
    // Greeted by the log-in dialog with the name filled in; closed again.
    void ExpectGreeted(const App& app) {
        HWND login = WaitForDialog(app.pid, LoginCaption);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(login) << "no log-in dialog";
        EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
        ClickButton(login, IDCANCEL);
        EXPECT_TRUE(WaitForWindowGone(login));
    }
};

std::string ClipboardText() {
    ClipboardContents contents;
    return ReadClipboard(&contents) ? contents.Text() : "(unreadable)";
}

TEST_F(Locking, CtrlLLogsOutWhileLoggedInAndOpensTheLogInOtherwise) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(ClickListRow(app.list, 0));
    ASSERT_TRUE(BringToForeground(app.main));
    // Puts a password on the clipboard, so that the log-out has something to clear.
    PressKey('C', VK_CONTROL);
    ASSERT_TRUE(WaitFor([] { return !ClipboardText().empty(); })) << "nothing copied";

    PressKey('L', VK_CONTROL);
    ExpectLoggedOut(app);
    EXPECT_TRUE(WaitFor([] { return ClipboardEmpty(); })) << "left " << ClipboardText();
    // Logging out by hand greets no one.
    EXPECT_TRUE(SettleWithNoDialog(app));

    ASSERT_TRUE(BringToForeground(app.main));
    // The same key as before, but with no one logged in it has to open the dialog. Logging in
    // through it then shows that the dialog works.
    PressKey('L', VK_CONTROL);
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login) << "Ctrl+L opened no log-in dialog";
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Locking, GoingToSleepLogsOut) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(ClickListRow(app.list, 0));
    // Waking up is no reason to log out.
    PostMessageA(app.main, PowerMessage, PowerResume, 0);
    // PostMessageA returns before the message is handled. Without this pause the check below could
    // pass simply because the program had not yet seen the message.
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(LoggedIn(app));
    PostMessageA(app.main, PowerMessage, PowerSuspend, 0);
    ExpectLoggedOut(app);
    ExpectGreeted(app);
    ASSERT_TRUE(Exit(&app));
}

// The check mark follows the setting and the command; hiding or minimizing
// logs out only while it is on; the setting is written back at Exit.
TEST_F(Locking, LogOutWhenHiddenFollowsItsSetting) {
    // Three ways out of sight: minimizing, Ctrl+H, and minimizing after CmdResideOnTaskbar, which
    // leaves no shown window at all.
    enum Hide { Minimize, HideCommand, ToTheIcon };
    const struct {
        // False leaves Logout_On_Hide absent, and value is then ignored.
        bool stored;
        int32_t value;
        // How often the menu command is given after log-in; each time flips the setting. Stored 1
        // with one press ends off, so hiding must not log out and Exit must write 0.
        int presses;
        Hide hide;
        bool logsOut;
        const char* name;
    } cases[] = {
        {false, 0, 0, Minimize, false, "not stored, minimized"},
        {false, 0, 1, Minimize, true, "turned on, minimized"},
        {true, 1, 0, HideCommand, true, "stored on, Hide"},
        {true, 5, 0, ToTheIcon, true, "stored as 5, hidden in the notification area"},
        {true, 1, 1, HideCommand, false, "stored on, turned off, Hide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exit writes the setting to both hives, so without this a case would start with what the
        // case before it left.
        DeleteSettingsKey();
        if (c.stored) {
            ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, "Logout_On_Hide", c.value));
        }
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
        // Any stored number but 0 counts as on. The stored 5 therefore shows a check mark, and
        // comes back as 1 after Exit, not as 5.
        bool on = c.stored && c.value != 0;
        EXPECT_EQ(on, MenuItemChecked(app.main, CmdLogOutWhenHidden));
        for (int i = 0; i < c.presses; ++i) {
            PostCommand(app.main, CmdLogOutWhenHidden);
            on = !on;
            EXPECT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdLogOutWhenHidden) == on; }));
        }
        switch (c.hide) {
        case Minimize: ASSERT_TRUE(MinimizeMain(app)); break;
        case HideCommand:
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey('H', VK_CONTROL);
            ASSERT_TRUE(WaitFor([&] { return IsMinimized(app.main); }));
            break;
        case ToTheIcon:
            // The check mark is waited for because the command is only posted; minimizing too
            // early would test the plain way again.
            PostCommand(app.main, CmdResideOnTaskbar);
            ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));
            ASSERT_TRUE(MinimizeMain(app));
            ASSERT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "not hidden";
            break;
        }
        if (c.logsOut) {
            ExpectLoggedOut(app);
        } else {
            // When no log-out is due there is no change to wait for, so the program gets time to
            // do the wrong thing before its state is read.
            ASSERT_TRUE(SettlePostedWithNoDialog(app));
            EXPECT_TRUE(LoggedIn(app));
        }
        // Shown again: a hidden log-out greets with the log-in dialog.
        PostMessageA(app.main, TrayMessage, TrayIconId, WM_LBUTTONDBLCLK);
        ASSERT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }));
        if (c.logsOut) {
            ExpectGreeted(app);
        } else {
            EXPECT_TRUE(SettleWithNoDialog(app));
            EXPECT_TRUE(LoggedIn(app));
        }
        ASSERT_TRUE(Exit(&app));
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
            // Neither -1 nor 99 is an expected result, so a read that fills in nothing cannot pass
            // the comparisons below.
            int32_t number = -1;
            DWORD type = 99;
            EXPECT_TRUE(ReadSettingNumber(hive, "Logout_On_Hide", &number, &type));
            EXPECT_EQ(on ? 1 : 0, number);
            // The number is stored with the type REG_NONE, not REG_DWORD, and this pins that down.
            EXPECT_EQ((DWORD)REG_NONE, type);
        }
    }
}

}  // namespace
