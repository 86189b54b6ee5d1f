// Left alone, the program logs out: after "Idle_Minutes" without input,
// and when the workstation is locked; never under an open dialog, and
// the log-in dialog greets the user again once the window is seen. Also the
// File menu's "Log Out When Idle" and the notification icon's menu. A
// minute is shortened through the program's test variable.
#include "tests/e2e/hushcabinet.h"

namespace {

const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "al", "m41l"),
};

const int MinuteMs = 2000;
const char ShortMinute[] = "HUSHCABINET_TEST_MINUTE_MS=2000\0";

const UINT SessionChangeMessage = 0x02B1;   // WM_WTSSESSION_CHANGE
const WPARAM SessionLock = 7;               // WTS_SESSION_LOCK
const WPARAM SessionUnlock = 8;             // WTS_SESSION_UNLOCK
const UINT TrayMessage = 1147;
const WPARAM TrayIconId = 12345;

class Unattended : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    }
    // Logged in as alice with "Idle_Minutes" stored as minutes.
    ::testing::AssertionResult StartAlice(App* app, int32_t minutes) {
        if (!WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", minutes))
            return ::testing::AssertionFailure() << "could not store Idle_Minutes";
        return StartLoggedIn(app, "alice", "pw", 2, ShortMinute);
    }
    // Logged out with the entries saved, and greeted by the log-in dialog
    // with the name filled in.
    void ExpectLoggedOutAndGreeted(const App& app) {
        EXPECT_TRUE(WaitForLoggedIn(app, false)) << "still logged in";
        EXPECT_EQ(0, ListRowCount(app.list));
        HWND login = WaitForDialog(app.pid, LoginCaption);
        ASSERT_TRUE(login) << "no log-in dialog after the log-out";
        EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
        EXPECT_EQ("", ControlText(login, IDC_PASSWORD));
        EXPECT_EQ(app.main, GetWindow(login, GW_OWNER));
        Snap("greeted");
        ClickButton(login, IDCANCEL);
        EXPECT_TRUE(WaitForWindowGone(login));
    }
};

void PostSessionChange(const App& app, WPARAM event) {
    PostMessageA(app.main, SessionChangeMessage, event, 0);
}

std::string ClipboardText() {
    ClipboardContents contents;
    return ReadClipboard(&contents) ? contents.Text() : "(unreadable)";
}

TEST_F(Unattended, IdleTimeLogsOutEmptiesTheClipboardAndGreetsAgain) {
    ASSERT_TRUE(EmptyTheClipboard());
    App& app = *NewApp();
    ASSERT_TRUE(StartAlice(&app, 1));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    // Real input: it starts the clock again, and the copy is made in time.
    ASSERT_TRUE(ClickListRow(app.list, 0));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('C', VK_CONTROL);
    ASSERT_TRUE(WaitFor([] { return !ClipboardText().empty(); })) << "nothing copied";
    ExpectLoggedOutAndGreeted(app);
    EXPECT_TRUE(ClipboardEmpty()) << "left on the clipboard: " << ClipboardText();
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(Entries, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
    EXPECT_TRUE(ClipboardEmpty());
}

TEST_F(Unattended, AnOpenDialogOrQuestionMakesTheLogOutWait) {
    enum Open { Editor, Question };
    for (Open open : {Editor, Question}) {
        SCOPED_TRACE(open == Editor ? "entry editor" : "delete question");
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        App& app = *NewApp();
        ASSERT_TRUE(StartAlice(&app, 1));
        HWND editor = NULL, question = NULL;
        if (open == Editor) {
            PostCommand(app.main, CmdAddEntry);
            editor = WaitForEditor(app, true);
            ASSERT_TRUE(editor);
            ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, "Shop"));
            ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, "al"));
            ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, "sh0p"));
        } else {
            ASSERT_TRUE(ClickListRow(app.list, 0));
            PostCommand(app.main, CmdDeleteEntries);
            question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
            ASSERT_TRUE(question);
        }
        // Three idle periods pass with the window open.
        EXPECT_FALSE(WaitFor([&] { return !LoggedIn(app); }, 3 * MinuteMs))
            << "logged out under an open dialog";
        EXPECT_TRUE(IsWindow(open == Editor ? editor : question));
        Snap("waiting");
        if (open == Editor) {
            ClickButton(editor, IDOK);
            ASSERT_TRUE(WaitForWindowGone(editor));
        } else {
            ASSERT_TRUE(AnswerMessageBox(question, IDNO));
        }
        ExpectLoggedOutAndGreeted(app);
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        std::vector<Entry> expected = Entries;
        if (open == Editor) expected.push_back(MakeEntry("Shop", "al", "sh0p"));
        EXPECT_TRUE(SameEntries(expected, stored)) << "what was typed is kept: " << Describe(stored);
        ASSERT_TRUE(Exit(&app));
    }
}

TEST_F(Unattended, ALockLogsOutAtOnceOrOnceTheDialogCloses) {
    App& app = *NewApp();
    ASSERT_TRUE(StartAlice(&app, 0));   // never idle: only the lock counts
    EXPECT_FALSE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    PostSessionChange(app, SessionUnlock);
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(LoggedIn(app)) << "only a lock logs out";
    PostSessionChange(app, SessionLock);
    ExpectLoggedOutAndGreeted(app);

    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    PostSessionChange(app, SessionLock);
    ASSERT_TRUE(SettlePosted(app));   // the lock has been handled by now
    EXPECT_TRUE(LoggedIn(app)) << "logged out under the open editor";
    EXPECT_TRUE(IsWindow(editor));
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ExpectLoggedOutAndGreeted(app);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Unattended, AHiddenWindowGreetsWhenItIsShownAgain) {
    App& app = *NewApp();
    ASSERT_TRUE(StartAlice(&app, 0));
    PostCommand(app.main, CmdResideOnTaskbar);
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));
    ASSERT_TRUE(MinimizeMain(app));
    ASSERT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "not hidden";
    PostSessionChange(app, SessionLock);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    // Two settles, the second after anything the log-out posted.
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    ASSERT_TRUE(SettlePostedWithNoDialog(app)) << "greeted while hidden";
    PostMessageA(app.main, TrayMessage, TrayIconId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }));
    ExpectLoggedOutAndGreeted(app);
    ASSERT_TRUE(Exit(&app));
}

// What is stored, what the check mark shows, and what is written at Exit.
TEST_F(Unattended, LogOutWhenIdleFollowsTheSettingAndIsWrittenBack) {
    const struct {
        bool stored;
        int32_t value;
        bool checked;
        int presses;
        int32_t written;
    } cases[] = {
        {false, 0, true, 0, 5},   {true, 0, false, 0, 0},   {true, 30, true, 0, 30},
        {true, 5000, true, 0, 1440}, {true, -3, false, 0, 0}, {true, 30, true, 1, 0},
        {true, 30, true, 2, 30},  {true, 0, false, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stored ? "" : "absent ") << c.value << ", "
                                        << c.presses << " presses");
        DeleteSettingsKey();
        if (c.stored) {
            ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, "Idle_Minutes", c.value));
        }
        App& app = *NewApp();
        HWND login = NULL;
        ASSERT_TRUE(StartToLogin(&app, &login));
        ClickButton(login, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(login));
        EXPECT_EQ(c.checked, MenuItemChecked(app.main, CmdLogOutWhenIdle));
        bool checked = c.checked;
        for (int i = 0; i < c.presses; ++i) {
            PostCommand(app.main, CmdLogOutWhenIdle);
            checked = !checked;
            EXPECT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdLogOutWhenIdle) == checked; }));
        }
        ASSERT_TRUE(Exit(&app));
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
            int32_t number = -1;
            DWORD type = 99;
            EXPECT_TRUE(ReadSettingNumber(hive, "Idle_Minutes", &number, &type));
            EXPECT_EQ(c.written, number);
            EXPECT_EQ((DWORD)REG_NONE, type);
        }
    }
}

class TrayMenu : public HushcabinetTest {};

// A right-click as the shell reports it for the icon.
void RightClickIcon(const App& app) {
    PostMessageA(app.main, TrayMessage, TrayIconId, WM_RBUTTONDOWN);
    PostMessageA(app.main, TrayMessage, TrayIconId, WM_RBUTTONUP);
}

::testing::AssertionResult ExpectMenu(const App& app, bool logOutGrayed) {
    HWND popup = WaitForPopupMenu(app.pid);
    if (!popup) return ::testing::AssertionFailure() << "no menu at the icon";
    std::vector<PopupMenuItem> items;
    if (!ReadPopupMenu(popup, &items)) return ::testing::AssertionFailure() << "menu unreadable";
    std::string shown;
    for (const PopupMenuItem& item : items)
        shown += "[" + item.text + (item.grayed ? " grayed]" : "]");
    std::string expected = std::string("[Restore][Log Out") + (logOutGrayed ? " grayed]" : "]") + "[Exit]";
    if (shown != expected) return ::testing::AssertionFailure() << "menu " << shown;
    return ::testing::AssertionSuccess();
}

TEST_F(TrayMenu, RightClickOffersRestoreLogOutAndExit) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));

    RightClickIcon(app);
    ASSERT_TRUE(ExpectMenu(app, true)) << "nobody is logged in";
    Snap("menu");
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !PopupMenuOpen(app.pid); })) << "Escape did not close it";

    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(MinimizeMain(app));

    // Restore, the first item.
    RightClickIcon(app);
    ASSERT_TRUE(ExpectMenu(app, false));
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }))
        << "not restored";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; })) << "not in front";

    // Log Out, the second.
    RightClickIcon(app);
    ASSERT_TRUE(ExpectMenu(app, false));
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitForLoggedIn(app, false));

    // With the editor open, Log Out waits until it has closed, so the entry
    // typed there is saved; a log-out asked for greets no one.
    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, "Shop"));
    ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, "al"));
    ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, "sh0p"));
    RightClickIcon(app);
    ASSERT_TRUE(ExpectMenu(app, false));
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !PopupMenuOpen(app.pid); }));
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_TRUE(LoggedIn(app)) << "logged out under the open editor";
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(WaitForLoggedIn(app, false));
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    std::vector<Entry> expected = Entries;
    expected.push_back(MakeEntry("Shop", "al", "sh0p"));
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);

    // A right double-click still toggles the window and opens no menu.
    for (LPARAM mouse : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP})
        PostMessageA(app.main, TrayMessage, TrayIconId, mouse);
    EXPECT_TRUE(WaitFor([&] { return IsMinimized(app.main); })) << "not minimized";
    EXPECT_FALSE(WaitFor([&] { return PopupMenuOpen(app.pid); }, 3 * (int)GetDoubleClickTime()))
        << "a menu opened on a double-click";

    // Exit, the last.
    RightClickIcon(app);
    ASSERT_TRUE(ExpectMenu(app, true));
    PressKey(VK_UP);
    PressKey(VK_RETURN);
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&app.process, &code)) << "Exit did not end the program";
    EXPECT_EQ(0u, code);
}

}  // namespace
