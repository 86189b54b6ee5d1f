// File > Options...: the dialog shows the settings as they are, OK applies
// each at once and writes it to both hives, Cancel changes nothing, a
// number out of range is refused with its field named, and "Show Passwords
// of Selected Rows" off keeps a selected row masked while the editor and
// Copy Password still have the password. With "Give New Users a Strong
// Key" on, "I am a new user" makes a strong safe.
#include "tests/e2e/hushcabinet.h"

namespace {

const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "al", "m41l"),
};

const char OptionsCaption[] = "Options";
const int StatusClipboardPart = 3;  // after the user, the count and the key

// Each check box of the dialog, the menu item it stands for (0: none), the
// registry value it is kept in (null: none, a shortcut file instead) and,
// with no menu item, whether it starts checked.
const struct Box {
    int id;
    int command;
    const char* setting;
    bool startsOn;
} Boxes[] = {
    {IDC_OPTHIDDEN, CmdLogOutWhenHidden, "Logout_On_Hide", false},
    {IDC_OPTTASKBAR, CmdResideOnTaskbar, "Store_On_Taskbar_Only", false},
    {IDC_OPTHOTKEY, CmdTypeHotkey, "Global_Hotkey", false},
    {IDC_OPTSTARTUP, CmdRunAtStartup, nullptr, false},
    {IDC_OPTSHOWSELECTED, 0, "Show_Selected_Passwords", true},
    {IDC_OPTNEWSTRONG, 0, "New_Users_Strong", false},
};

int RowOf(const App& app, const std::string& description) {
    std::vector<Row> rows = ListRows(app.list, 1);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] == description) return (int)i;
    return -1;
}

// Selects the row of the entry alone and opens the editor on it.
HWND EditRow(const App& app, const std::string& description) {
    int row = RowOf(app, description);
    if (row < 0 || !ClickListRow(app.list, row)) return NULL;
    PostCommand(app.main, CmdEditEntry);
    return WaitForEditor(app, false);
}

class Options : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        DeleteFileA(ShortcutPath().c_str());
    }
    void TearDown() override {
        DeleteFileA(ShortcutPath().c_str());
        HushcabinetTest::TearDown();
    }
    static std::string ShortcutPath() { return StartupFolder() + "\\" + ShortcutName; }

    static HWND OpenOptions(const App& app) {
        PostCommand(app.main, CmdOptions);
        return WaitForDialog(app.pid, OptionsCaption);
    }
    static bool Checked(HWND dialog, int id) {
        DWORD_PTR state = 0;
        return SendMessageTimeoutA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state) &&
               state == BST_CHECKED;
    }
    static ::testing::AssertionResult SetChecked(HWND dialog, int id, bool on) {
        if (Checked(dialog, id) != on && !ClickButton(dialog, id))
            return ::testing::AssertionFailure() << "could not click box " << id;
        if (!WaitFor([&] { return Checked(dialog, id) == on; }))
            return ::testing::AssertionFailure() << "box " << id << " did not change";
        return ::testing::AssertionSuccess();
    }
    // The value under both hives, a 4-byte number as the program writes them.
    static ::testing::AssertionResult Stored(const char* name, int32_t expected) {
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            int32_t value = -1;
            DWORD type = 99;
            if (!ReadSettingNumber(hive, name, &value, &type))
                return ::testing::AssertionFailure() << name << " is not stored";
            if (value != expected || type != REG_NONE)
                return ::testing::AssertionFailure()
                       << name << " is " << value << " of type " << type << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    }
    static std::string PasswordShown(const App& app, const char* description) {
        return ListCellText(app.list, RowOf(app, description), 2);
    }
};

TEST_F(Options, OkAppliesEachSettingAtOnceAndKeepsItCancelChangesNothing) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    HWND options = OpenOptions(app);
    ASSERT_TRUE(options) << "File > Options... opened no dialog";
    EXPECT_EQ(app.main, GetWindow(options, GW_OWNER));
    // As the program runs now: the defaults, and the menu's check marks.
    EXPECT_EQ("5", ControlText(options, IDC_IDLEMINUTES));
    EXPECT_EQ("12", ControlText(options, IDC_CLIPBOARDSECONDS));
    for (const Box& box : Boxes) {
        SCOPED_TRACE(box.id);
        bool expected = box.command ? MenuItemChecked(app.main, box.command) : box.startsOn;
        EXPECT_EQ(expected, Checked(options, box.id));
    }
    // The label's key leads to its field.
    ASSERT_TRUE(BringToForeground(options));
    PressKey('S', VK_MENU);
    EXPECT_TRUE(WaitForFocus(GetDlgItem(options, IDC_CLIPBOARDSECONDS)))
        << "Alt+S did not lead to the clipboard's seconds";
    // A check box's key turns it over, and back.
    for (bool on : {true, false}) {
        PressKey('G', VK_MENU);
        EXPECT_TRUE(WaitFor([&] { return Checked(options, IDC_OPTNEWSTRONG) == on; }))
            << "Alt+G did not turn \"Give New Users a Strong Key\" " << (on ? "on" : "off");
    }
    EXPECT_TRUE(WaitForFocus(GetDlgItem(options, IDC_OPTNEWSTRONG)));
    Snap("options");

    // Every field changed, then OK.
    ASSERT_TRUE(SetControlText(options, IDC_IDLEMINUTES, "7"));
    ASSERT_TRUE(SetControlText(options, IDC_CLIPBOARDSECONDS, "30"));
    for (const Box& box : Boxes) ASSERT_TRUE(SetChecked(options, box.id, !Checked(options, box.id)));
    ASSERT_TRUE(ClickButton(options, IDOK));
    ASSERT_TRUE(WaitForWindowGone(options));
    ASSERT_TRUE(SettleWithNoDialog(app));

    // Seen by the program at once: the menu, the shortcut, the list and the
    // clipboard's time.
    EXPECT_TRUE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdLogOutWhenHidden));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdResideOnTaskbar));
    EXPECT_FALSE(MenuItemChecked(app.main, CmdTypeHotkey));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdRunAtStartup));
    EXPECT_TRUE(WaitForFile(ShortcutPath())) << "Run at Startup made no shortcut";
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(PasswordMask, PasswordShown(app, "Bank")) << "a selected row shows its password";
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('C', VK_CONTROL);
    HWND bar = FindStatusBar(app.main);
    EXPECT_TRUE(WaitForStatusText(bar, StatusClipboardPart, "Password copied, cleared in 30 s"))
        << DescribeStatus(bar);
    // And in the registry, before any exit.
    EXPECT_TRUE(Stored("Idle_Minutes", 7));
    EXPECT_TRUE(Stored("Clipboard_Seconds", 30));
    EXPECT_TRUE(Stored("Logout_On_Hide", 1));
    EXPECT_TRUE(Stored("Store_On_Taskbar_Only", 1));
    EXPECT_TRUE(Stored("Global_Hotkey", 0));
    EXPECT_TRUE(Stored("Show_Selected_Passwords", 0));
    EXPECT_TRUE(Stored("New_Users_Strong", 1));

    // Opened again it shows the new values; Cancel after changing them all
    // keeps every one.
    options = OpenOptions(app);
    ASSERT_TRUE(options);
    EXPECT_EQ("7", ControlText(options, IDC_IDLEMINUTES));
    EXPECT_EQ("30", ControlText(options, IDC_CLIPBOARDSECONDS));
    for (const Box& box : Boxes) EXPECT_EQ(box.id != IDC_OPTHOTKEY && box.id != IDC_OPTSHOWSELECTED,
                                           Checked(options, box.id)) << box.id;
    ASSERT_TRUE(SetControlText(options, IDC_IDLEMINUTES, "0"));
    ASSERT_TRUE(SetControlText(options, IDC_CLIPBOARDSECONDS, "5"));
    for (const Box& box : Boxes) ASSERT_TRUE(SetChecked(options, box.id, !Checked(options, box.id)));
    ASSERT_TRUE(ClickButton(options, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(options));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdLogOutWhenHidden));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdRunAtStartup));
    EXPECT_TRUE(Stored("Idle_Minutes", 7));
    EXPECT_TRUE(Stored("Clipboard_Seconds", 30));
    EXPECT_TRUE(Stored("Show_Selected_Passwords", 0));
    EXPECT_TRUE(Stored("New_Users_Strong", 1));
    EXPECT_EQ(PasswordMask, PasswordShown(app, "Bank"));

    // Back to how it was, with 0 minutes: no idle log-out.
    options = OpenOptions(app);
    ASSERT_TRUE(options);
    ASSERT_TRUE(SetControlText(options, IDC_IDLEMINUTES, "0"));
    for (const Box& box : Boxes) ASSERT_TRUE(SetChecked(options, box.id, !Checked(options, box.id)));
    ASSERT_TRUE(ClickButton(options, IDOK));
    ASSERT_TRUE(WaitForWindowGone(options));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_FALSE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    EXPECT_FALSE(MenuItemChecked(app.main, CmdRunAtStartup));
    EXPECT_TRUE(WaitForFileGone(ShortcutPath())) << "Run at Startup off left the shortcut";
    EXPECT_TRUE(MenuItemChecked(app.main, CmdTypeHotkey));
    EXPECT_TRUE(Stored("Idle_Minutes", 0));
    EXPECT_TRUE(Stored("Show_Selected_Passwords", 1));
    EXPECT_TRUE(Stored("New_Users_Strong", 0));
    EXPECT_TRUE(WaitFor([&] { return PasswordShown(app, "Bank") == "b4nk!"; }))
        << "the selected row's password did not show at once";
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Options, ANumberOutOfItsRangeIsRefusedWithItsFieldNamed) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    HWND options = OpenOptions(app);
    ASSERT_TRUE(options);
    const std::string idle = "Minutes before the idle log-out: enter a number from 0 to 1440.";
    const std::string clipboard =
        "Seconds before the clipboard is emptied: enter a number from 5 to 300.";
    const struct {
        const char* minutes;
        const char* seconds;
        const std::string* refusal;
        int field;
    } cases[] = {
        {"1441", "12", &idle, IDC_IDLEMINUTES},   {"", "12", &idle, IDC_IDLEMINUTES},
        {"5", "4", &clipboard, IDC_CLIPBOARDSECONDS}, {"5", "301", &clipboard, IDC_CLIPBOARDSECONDS},
        {"5", "", &clipboard, IDC_CLIPBOARDSECONDS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.minutes) + " minutes, " + c.seconds + " seconds");
        ASSERT_TRUE(SetControlText(options, IDC_IDLEMINUTES, c.minutes));
        ASSERT_TRUE(SetControlText(options, IDC_CLIPBOARDSECONDS, c.seconds));
        ASSERT_TRUE(ClickButton(options, IDOK));
        EXPECT_TRUE(ExpectErrorBox(app, options, ErrorCaption, c.refusal->c_str()));
        EXPECT_TRUE(IsWindow(options) && IsWindowVisible(options)) << "the dialog closed";
        EXPECT_TRUE(WaitForFocus(GetDlgItem(options, c.field))) << "the field named has no focus";
    }
    // Nothing was applied or written meanwhile.
    int32_t value = -1;
    EXPECT_FALSE(ReadSettingNumber(HKEY_CURRENT_USER, "Clipboard_Seconds", &value));
    // The edges are taken.
    ASSERT_TRUE(SetControlText(options, IDC_IDLEMINUTES, "1440"));
    ASSERT_TRUE(SetControlText(options, IDC_CLIPBOARDSECONDS, "300"));
    ASSERT_TRUE(ClickButton(options, IDOK));
    ASSERT_TRUE(WaitForWindowGone(options));
    EXPECT_TRUE(Stored("Idle_Minutes", 1440));
    EXPECT_TRUE(Stored("Clipboard_Seconds", 300));
    ASSERT_TRUE(Exit(&app));
}

// With the setting off from the start, a selected row stays masked, and the
// editor, Copy Password and the menu work as before.
TEST_F(Options, SelectedRowsStayMaskedWithShowPasswordsOff) {
    ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, "Show_Selected_Passwords", 0));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, "HUSHCABINET_TEST_CLIPBOARD_MS=60000\0"));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(1, ListSelectedCount(app.list));
    EXPECT_EQ(PasswordMask, PasswordShown(app, "Mail"));
    PostCommand(app.main, CmdCopyPassword);
    EXPECT_TRUE(WaitFor([] {
        ClipboardContents contents;
        return ReadClipboard(&contents) && contents.Text() == "m41l";
    })) << "Copy Password did not copy the selected row's password";
    HWND editor = EditRow(app, "Mail");
    ASSERT_TRUE(editor);
    EXPECT_EQ("m41l", ControlText(editor, IDC_PASSWORD));
    ASSERT_TRUE(ClickButton(editor, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(PasswordMask, PasswordShown(app, "Mail")) << "the editor left the password shown";
    ASSERT_TRUE(Exit(&app));
    EXPECT_TRUE(Stored("Show_Selected_Passwords", 0)) << "the choice is kept at exit";
}

// "I am a new user" makes a strong safe while "Give New Users a Strong
// Key" is on, and a 1.0 one again once it is off.
TEST_F(Options, WithGiveNewUsersAStrongKeyANewUserGetsAStrongSafe) {
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    const struct {
        bool on;
        const char* user;
    } steps[] = {{true, "bob"}, {false, "carol"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.user);
        HWND options = OpenOptions(app);
        ASSERT_TRUE(options);
        ASSERT_TRUE(SetChecked(options, IDC_OPTNEWSTRONG, step.on));
        ASSERT_TRUE(ClickButton(options, IDOK));
        ASSERT_TRUE(WaitForWindowGone(options));
        EXPECT_TRUE(Stored("New_Users_Strong", step.on ? 1 : 0));
        PostCommand(app.main, CmdLogOut);
        ASSERT_TRUE(WaitForLoggedIn(app, false));
        HWND login = OpenLoginDialog(app);
        ASSERT_TRUE(login);
        ASSERT_TRUE(CreateUserFromLogin(app, login, step.user, "Fresh-pw-2027"));
        EXPECT_EQ(step.on, IsStrongSafe(SafePath(step.user)));
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath(step.user), "Fresh-pw-2027", &stored));
        EXPECT_TRUE(stored.empty());
    }
    // alice's own safe kept its format.
    EXPECT_FALSE(IsStrongSafe(SafePath("alice")));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
