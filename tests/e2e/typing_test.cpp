// Typing an entry into another program's sign-in window with real keys:
// from the list into the window the user was in before the program (always
// on top, closed, or with a title that does not name the entry), and with
// Ctrl+Alt+A into the window in front by its title, with the chooser, the
// log-in first when logged out or a log-out is due, the keys turned off and
// on or taken by another program, and the refusals; a window that opens
// another or loses the front in the middle of it gets nothing more. What
// arrived is read from the sign-in windows' own records.
#include "tests/e2e/hushcabinet.h"
#include "tests/e2e/signin.h"

#include <commctrl.h>
#include <deque>

namespace {

const char OwnWindowText[] =
    "Hushcabinet does not type into its own windows.\r\nBring the window that asks for the "
    "password to the front and try again.";
const char NoWindowText[] = "There is no other window to type into.";
const char InterruptedText[] =
    "Typing stopped because another window came to the front.\r\n"
    "Typed: 3 of the 23 characters of the user name.\r\nNothing more was typed.";
const char TargetGoneText[] = "The window to type into has closed.\r\nNothing was typed.";
const char AskCaption[] = "Type Into Another Window?";
const char DialogOpenText[] = "Finish with this window of Hushcabinet first.\r\nNothing was typed.";
const char NotStoredText[] =
    "Nobody is logged in any more, so the entry was not stored.\r\nLog in and enter it again.";
const int UpdatePart = 4;  // the status bar's last part (after the key's), where its notes go
const char NotInFrontText[] =
    "The window to type into did not come to the front, or the keys of the shortcut were "
    "still held, for 2 seconds.\r\nNothing was typed.";

const std::vector<Entry> BankAndMail = {
    MakeEntry("Example Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "bob", "m41l"),
};
const std::vector<Entry> TwoBanks = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Bank Two", "alice2", "tw0!"),
    MakeEntry("Mail", "bob", "m41l"),
};

class Typing : public HushcabinetTest {
protected:
    void TearDown() override {
        HushcabinetTest::TearDown();
        for (SignIn& window : windows) StopProcess(&window.process);
        windows.clear();
    }
    // A sign-in window kept by the fixture; null (the failure added) when
    // it did not start.
    SignIn* NewSignIn(const std::string& title, const std::string& options = std::string()) {
        windows.push_back(SignIn());
        SignIn* window = &windows.back();
        ::testing::AssertionResult started = StartSignIn(window, dir, title, options);
        if (started) return window;
        ADD_FAILURE() << started.message();
        return NULL;
    }
    // The same, brought in front as a person would have it.
    SignIn* SignInInFront(const std::string& title, const std::string& options = std::string()) {
        SignIn* window = NewSignIn(title, options);
        if (window && !BringToForeground(window->dialog)) {
            ADD_FAILURE() << "\"" << title << "\" did not come in front";
            return NULL;
        }
        return window;
    }
    // The program logged in as alice, whose safe holds entries; null (the
    // failure added) when that did not work.
    App* StartAlice(const std::vector<Entry>& entries, const char* extraEnv = NULL) {
        ::testing::AssertionResult created = CreateSafe(SafePath("alice"), "pw", entries);
        App* app = NewApp();
        ::testing::AssertionResult started =
            created ? StartLoggedIn(app, "alice", "pw", (int)entries.size(), extraEnv) : created;
        if (started) return app;
        ADD_FAILURE() << started.message();
        return NULL;
    }
    std::deque<SignIn> windows;
};

int RowOf(const App& app, const std::string& description) {
    for (int row = 0; row < ListRowCount(app.list); ++row)
        if (ListCellText(app.list, row, 0) == description) return row;
    return -1;
}

std::wstring WideOf(const std::string& utf8) {
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), NULL, 0);
    std::wstring out((size_t)units, L'\0');
    if (units) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &out[0], units);
    return out;
}

// The caption as the title bar shows it: asked for with WM_GETTEXT, an ANSI
// dialog would answer through the code page.
std::wstring CaptionAsShown(HWND window) {
    wchar_t text[512] = L"";
    InternalGetWindowText(window, text, 512);
    return text;
}

bool HotkeyChecked(const App& app) {
    return MenuItemChecked(app.main, CmdTypeHotkey);
}

bool PressTypingKey() {
    return PressKey('A', VK_CONTROL, VK_MENU);
}

bool Untouched(const SignInRecord& record) {
    return record.user.empty() && record.password.empty() && record.oks == 0;
}

std::string DescribeRecord(const SignInRecord& record) {
    return "user \"" + record.user + "\", password \"" + record.password + "\", " +
           std::to_string(record.oks) + " OK";
}

// What the window holds now, for a failure's message.
// The program's windows on screen and their texts, for a failure's message.
std::string OnScreen(const App& app) {
    std::string out;
    for (HWND window : VisibleWindowsOf(app.pid)) {
        out += "[" + WindowText(window);
        HWND text = GetDlgItem(window, 0xFFFF);
        if (text) out += ": " + WindowText(text);
        out += "] ";
    }
    return out;
}

std::string Holds(const SignIn& window) {
    SignInRecord record;
    if (!ReadSignIn(window, &record)) return "no record";
    return DescribeRecord(record) + ", popup \"" + record.popup + "\"";
}

bool OkWith(const SignIn& window, SignInRecord* record, int oks) {
    return WaitForSignIn(window, record, [&](const SignInRecord& r) { return r.oks == oks; });
}

// The chooser the program opens over the window with this caption.
HWND WaitForChooser(const App& app, const std::string& caption) {
    HWND chooser = WaitForDialog(app.pid, caption.c_str());
    if (chooser && !WaitUntilActive(chooser)) return NULL;
    return chooser;
}

// The chooser the program opens over the window, whatever the title in its
// caption; null when none comes.
HWND WaitForAnyChooser(const App& app) {
    HWND found = NULL;
    WaitFor([&] {
        for (HWND window : VisibleWindowsOf(app.pid)) {
            std::string caption = WindowText(window);
            if (caption.rfind("No Entry Matches", 0) == 0 || caption.rfind("Type Into \"", 0) == 0)
                found = window;
        }
        return found != NULL;
    });
    return found;
}

int LoginDialogCount(const App& app) {
    int count = 0;
    for (HWND window : DialogsOf(app.pid))
        if (IsWindowVisible(window) && WindowText(window) == LoginCaption) ++count;
    return count;
}

// A key held down by a test is let go whatever happens, so that no later
// test starts with it held.
struct HeldKey {
    WORD vk;
    bool down;
    explicit HeldKey(WORD key) : vk(key), down(SendKeyAndWait(key, false)) {}
    ~HeldKey() {
        if (down) SendKeyAndWait(vk, true);
    }
};

TEST_F(Typing, CtrlVTypesTheSelectedEntryIntoTheWindowThatWasInFrontBeforeTheProgram) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    SignIn* bank = NewSignIn("Example Bank - Sign In");
    SignIn* other = NewSignIn("Other Site - Log In");
    ASSERT_TRUE(bank && other);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdTypeLogin)) << "no row is selected or focused yet";
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdTypePassword));

    // The person was signing in at the bank and came over to the program.
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdTypeLogin); }));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdTypePassword));
    PressKey('V', VK_CONTROL);

    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == bank->dialog; }))
        << "the bank's window is not in front";
    EXPECT_TRUE(IsMinimized(app.main)) << "the program did not step back";
    EXPECT_TRUE(IsShown(app.main)) << "hidden, though Reside on Taskbar is off";
    Snap("typed");
    ASSERT_TRUE(ReadSignIn(*other, &record));
    EXPECT_TRUE(Untouched(record)) << "the other window got " << DescribeRecord(record);
    EXPECT_EQ(PasswordMask, ListCellText(app.list, RowOf(app, "Mail"), 2));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, TypePasswordFromTheRowMenuTypesItAloneAndAProgramOnTheTaskbarHides) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Store_On_Taskbar_Only", 1));
    SignIn* bank = NewSignIn("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));

    // The user name is there already; the password field waits.
    ASSERT_TRUE(WorkInSignIn(*bank, SignInPasswordEdit));
    ASSERT_TRUE(BringToForeground(app.main));
    // The focused row, with no row selected, is the one typed, as for Copy.
    int row = RowOf(app, "Example Bank");
    ASSERT_TRUE(ClickListRow(app.list, row));
    ASSERT_TRUE(ClickListRow(app.list, row, true));
    ASSERT_EQ(0, ListSelectedCount(app.list));
    ASSERT_TRUE(RightClickListRow(app.list, row));
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu);
    std::vector<PopupMenuItem> items;
    ASSERT_TRUE(ReadPopupMenu(menu, &items));
    ASSERT_FALSE(items.empty());
    const PopupMenuItem& last = items.back();
    EXPECT_EQ(std::string("T&ype Password\bCtrl+Shift+V"), last.text);
    EXPECT_EQ((UINT)CmdTypePassword, last.id);
    EXPECT_FALSE(last.grayed);
    PressKey(VK_UP);  // from the bottom: the last item
    PressKey(VK_RETURN);

    SignInRecord record;
    ASSERT_TRUE(WaitForSignIn(*bank, &record, [](const SignInRecord& r) {
        return r.password == "b4nk!";
    })) << DescribeRecord(record);
    EXPECT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "the program did not hide";
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(std::string("b4nk!") + SettleMarker, record.password) << "more than the password";
    EXPECT_EQ("", record.user);
    EXPECT_EQ(0, record.oks) << "Enter was pressed";

    // Ctrl+Shift+V does the same, from the program shown again.
    ASSERT_TRUE(EmptySignInField(*bank, SignInPasswordEdit));
    PostCommand(app.main, CmdTrayRestore);
    ASSERT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('V', VK_CONTROL, VK_SHIFT);
    ASSERT_TRUE(WaitForSignIn(*bank, &record, [](const SignInRecord& r) {
        return r.password == "b4nk!";
    })) << DescribeRecord(record);
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, CtrlAltATypesTheEntryTheTitleNamesAccentedLettersExactly) {
    // The letters are Windows-1252's, as the safe keeps them; € and š are
    // where that code page differs from Latin-1.
    ASSERT_EQ(1252u, GetACP());
    const std::vector<Entry> entries = {
        MakeEntry("Example Bank", "J\xF6rg", "p\xE4ss\x80\x9A"),
        MakeEntry("Mail", "bob", "m41l"),
    };
    App* started = StartAlice(entries);
    ASSERT_TRUE(started);
    App& app = *started;
    EXPECT_TRUE(HotkeyChecked(app)) << "the key is on at the first start";
    SignIn* bank = SignInInFront("sign in to EXAMPLE BANK");
    ASSERT_TRUE(bank);
    PressTypingKey();

    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("J\xC3\xB6rg", record.okUser);
    EXPECT_EQ("p\xC3\xA4ss\xE2\x82\xAC\xC5\xA1", record.okPassword);
    EXPECT_EQ(AnsiToUtf8("p\xE4ss\x80\x9A"), record.okPassword);
    EXPECT_TRUE(IsShown(app.main) && !IsMinimized(app.main)) << "the key needs no stepping back";

    // Ctrl+Alt+Shift+A: the password alone, with no Enter.
    ASSERT_TRUE(EmptySignInField(*bank, SignInPasswordEdit));
    ASSERT_TRUE(FocusControl(bank->dialog, SignInPasswordEdit));
    PressKey('A', VK_CONTROL, VK_MENU, VK_SHIFT);
    ASSERT_TRUE(WaitForSignIn(*bank, &record, [](const SignInRecord& r) {
        return r.password == "p\xC3\xA4ss\xE2\x82\xAC\xC5\xA1";
    })) << DescribeRecord(record);
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(std::string("p\xC3\xA4ss\xE2\x82\xAC\xC5\xA1") + SettleMarker, record.password);
    EXPECT_EQ(1, record.oks) << "Enter was pressed";
    EXPECT_EQ("J\xC3\xB6rg", record.user);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, SeveralEntriesNamedOfferAChooserWithoutPasswordsEscTypesNothing) {
    App* started = StartAlice(TwoBanks);
    ASSERT_TRUE(started);
    App& app = *started;
    SignIn* window = SignInInFront("Bank Two - Sign In");
    ASSERT_TRUE(window);
    PressTypingKey();

    HWND chooser = WaitForChooser(app, "Type Into \"Bank Two - Sign In\"");
    ASSERT_TRUE(chooser) << "no chooser";
    HWND list = GetDlgItem(chooser, IDC_CHOOSERLIST);
    ASSERT_TRUE(list);
    LRESULT columns = 0;
    ASSERT_TRUE(SendWithTimeout(ListHeader(list), HDM_GETITEMCOUNT, 0, 0, &columns));
    EXPECT_EQ(2, columns) << "description and user name only";
    // In the list's order, by user name.
    std::vector<Row> rows = ListRows(list, 3);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ((Row{"Bank", "alice01", ""}), rows[0]);
    EXPECT_EQ((Row{"Bank Two", "alice2", ""}), rows[1]);
    EXPECT_EQ(1, ListOnlySelectedRow(list)) << "the closest, the longest description, is selected";
    Snap("chooser");
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(chooser));
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*window, &record));
    EXPECT_EQ(SettleMarker, record.user) << "typed after Esc: " << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);

    // Again, the second one chosen with the keys.
    ASSERT_TRUE(EmptySignInField(*window, SignInUserEdit));
    ASSERT_TRUE(BringToForeground(window->dialog));
    PressTypingKey();
    chooser = WaitForChooser(app, "Type Into \"Bank Two - Sign In\"");
    ASSERT_TRUE(chooser);
    list = GetDlgItem(chooser, IDC_CHOOSERLIST);
    PressKey(VK_UP);
    ASSERT_TRUE(WaitFor([&] { return ListOnlySelectedRow(list) == 0; }));
    PressKey(VK_RETURN);
    ASSERT_TRUE(OkWith(*window, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    EXPECT_TRUE(WaitForWindowGone(chooser));
    ASSERT_TRUE(Exit(&app));
}

// No match, no default: Enter types nothing until the user picks a row;
// the status bar then names the window, in place of the earlier note.
TEST_F(Typing, NoEntryNamedOffersEveryEntryWithTheTitleInTheCaptionAndNoneSelected) {
    App* started = StartAlice(TwoBanks);
    ASSERT_TRUE(started);
    App& app = *started;
    HWND bar = FindStatusBar(app.main);
    ASSERT_TRUE(bar);
    SignIn* window = SignInInFront("Some Forum - Log In");
    ASSERT_TRUE(window);
    PressTypingKey();

    HWND chooser = WaitForChooser(app, "No Entry Matches \"Some Forum - Log In\"");
    ASSERT_TRUE(chooser) << "no chooser with the title";
    HWND list = GetDlgItem(chooser, IDC_CHOOSERLIST);
    std::vector<Row> rows = ListRows(list, 2);
    EXPECT_EQ((std::vector<Row>{{"Bank", "alice01"}, {"Bank Two", "alice2"}, {"Mail", "bob"}}),
              rows)
        << "every entry, as the list shows them";
    EXPECT_EQ(0, ListSelectedCount(list)) << "a row was chosen for the user";
    EXPECT_EQ(list, FocusedWindow(chooser));
    PressKey(VK_RETURN);
    // Enter chose nothing: the chooser stays, and Esc then types nothing.
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_TRUE(IsWindowVisible(chooser)) << "Enter with no row ended the chooser";
    EXPECT_EQ(0, ListSelectedCount(list));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(chooser));
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "Nothing was typed")) << DescribeStatus(bar);
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*window, &record));
    EXPECT_EQ(SettleMarker, record.user) << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);

    // A row picked types it.
    ASSERT_TRUE(EmptySignInField(*window, SignInUserEdit));
    PressTypingKey();
    chooser = WaitForChooser(app, "No Entry Matches \"Some Forum - Log In\"");
    ASSERT_TRUE(chooser);
    list = GetDlgItem(chooser, IDC_CHOOSERLIST);
    ASSERT_TRUE(ClickListRow(list, 1));
    PressKey(VK_RETURN);
    ASSERT_TRUE(OkWith(*window, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice2", record.okUser);
    EXPECT_EQ("tw0!", record.okPassword);
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "Typed into Some Forum - Log In"))
        << DescribeStatus(bar);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, LoggedOutTheLogInComesFirstAndTheTypingGoesOnIntoTheSameWindow) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(ClickButton(login, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(login));
    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    PressTypingKey();
    login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login) << "no log-in dialog";
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);

    // The window closes while the log-in dialog is open: nothing is typed,
    // also not into the window that comes in front instead, and the user
    // is told.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    SignIn* second = SignInInFront("Example Bank - Second Sign In");
    ASSERT_TRUE(second);
    PressTypingKey();
    login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    ASSERT_TRUE(CloseSignIn(second));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(ExpectErrorBox(app, NULL, ErrorCaption, TargetGoneText));
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(std::string("b4nk!") + SettleMarker, record.password) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.user);
    EXPECT_EQ(1, record.oks);
    ASSERT_TRUE(Exit(&app));
}

// At the speed the program types, with no slowing down: the window moves
// on after the third character of the user name, and nothing more arrives
// anywhere.
TEST_F(Typing, AWindowThatOpensAnotherOrLosesTheFrontAfterTheThirdCharacterGetsNothingMore) {
    const std::string user = "a.rather.long.user.name";
    App* started = StartAlice({MakeEntry("Example Bank", user, "b4nk!")});
    ASSERT_TRUE(started);
    App& app = *started;

    // The sign-in window opens a window of its own, which takes the front
    // and the focus.
    SignIn* opening = SignInInFront("Example Bank - Sign In", "popup-after=3");
    ASSERT_TRUE(opening);
    PressTypingKey();
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, InterruptedText)) << Holds(*opening);
    SignInRecord record;
    ASSERT_TRUE(ReadSignIn(*opening, &record));
    EXPECT_EQ("", record.popup) << "the window it opened got keys: " << DescribeRecord(record);
    EXPECT_EQ(user.substr(0, 3), record.user);
    EXPECT_EQ("", record.password);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(CloseSignIn(opening));

    // Another program's window comes to the front instead.
    SignIn* other = NewSignIn("Other Site - Log In");
    ASSERT_TRUE(other);
    SignIn* bank =
        SignInInFront("Example Bank - Log In", FrontAfterOption(3, "Other Site - Log In"));
    ASSERT_TRUE(bank);
    PressTypingKey();
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, InterruptedText))
        << "the bank: " << Holds(*bank) << "; the other: " << Holds(*other);
    ASSERT_TRUE(SettleSignIn(*other, &record));
    EXPECT_EQ(SettleMarker, record.user)
        << "keys reached the other window: " << DescribeRecord(record);
    EXPECT_EQ("", record.password);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(ReadSignIn(*bank, &record));
    EXPECT_EQ(user.substr(0, 3), record.user) << DescribeRecord(record);
    EXPECT_EQ("", record.password);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, TheKeyTurnedOffAndOnAndTheChoiceKeptForTheNextStart) {
    App* started = StartAlice(BankAndMail);
    ASSERT_TRUE(started);
    App& app = *started;
    ASSERT_TRUE(HotkeyChecked(app));
    PostCommand(app.main, CmdTypeHotkey);
    ASSERT_TRUE(WaitFor([&] { return !HotkeyChecked(app); }));

    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    PressTypingKey();
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(SettleMarker, record.user) << "typed with the key off: " << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);

    ASSERT_TRUE(EmptySignInField(*bank, SignInUserEdit));
    PostCommand(app.main, CmdTypeHotkey);
    ASSERT_TRUE(WaitFor([&] { return HotkeyChecked(app); }));
    ASSERT_TRUE(BringToForeground(bank->dialog));
    PressTypingKey();
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);

    PostCommand(app.main, CmdTypeHotkey);
    ASSERT_TRUE(WaitFor([&] { return !HotkeyChecked(app); }));
    ASSERT_TRUE(Exit(&app));
    int32_t value = -1;
    EXPECT_TRUE(ReadSettingNumber(HKEY_CURRENT_USER, "Global_Hotkey", &value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(ReadSettingNumber(HKEY_LOCAL_MACHINE, "Global_Hotkey", &value));
    EXPECT_EQ(0, value);

    App& again = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&again, "alice", "pw", 2));
    EXPECT_FALSE(HotkeyChecked(again)) << "the choice was not kept";
    PostCommand(again.main, CmdTypeHotkey);
    ASSERT_TRUE(WaitFor([&] { return HotkeyChecked(again); }));
    ASSERT_TRUE(Exit(&again));
    EXPECT_TRUE(ReadSettingNumber(HKEY_CURRENT_USER, "Global_Hotkey", &value));
    EXPECT_EQ(1, value);
}

TEST_F(Typing, AKeyTakenByAnotherProgramIsNamedInTheStatusBarAndTheOtherKeepsWorking) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    SignIn* holder = NewSignIn("Holder", "hold-password-hotkey");
    ASSERT_TRUE(holder);
    SignInRecord record;
    ASSERT_TRUE(ReadSignIn(*holder, &record));
    ASSERT_EQ("held", record.hotkey) << "the other program did not get the key";
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    HWND bar = FindStatusBar(app.main);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "Ctrl+Alt+Shift+A is used by another program"))
        << DescribeStatus(bar);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(SettleWithNoDialog(app)) << "the start said it in a message too";
    EXPECT_TRUE(HotkeyChecked(app)) << "Ctrl+Alt+A is held";
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "Ctrl+Alt+Shift+A is used by another program"))
        << "the log-in wiped the note: " << DescribeStatus(bar);

    // Ctrl+Alt+A still types.
    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    PressTypingKey();
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);

    // Both taken: the item stays unchecked and names both.
    ASSERT_TRUE(CloseSignIn(holder));
    PostCommand(app.main, CmdTypeHotkey);
    ASSERT_TRUE(WaitFor([&] { return !HotkeyChecked(app); }));
    SignIn* both = NewSignIn("Holder Of Both", "hold-hotkey hold-password-hotkey");
    ASSERT_TRUE(both);
    ASSERT_TRUE(ReadSignIn(*both, &record));
    ASSERT_EQ("held", record.hotkey);
    PostCommand(app.main, CmdTypeHotkey);
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart,
                                  "Ctrl+Alt+A and Ctrl+Alt+Shift+A are used by another program"))
        << DescribeStatus(bar);
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    EXPECT_FALSE(HotkeyChecked(app));

    // Once the other program lets go, the program takes both, and the note
    // goes.
    ASSERT_TRUE(CloseSignIn(both));
    ASSERT_TRUE(WaitFor([&] { return HotkeyChecked(app); }));
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "")) << DescribeStatus(bar);
    ASSERT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
    int32_t value = -1;
    EXPECT_TRUE(ReadSettingNumber(HKEY_CURRENT_USER, "Global_Hotkey", &value));
    EXPECT_EQ(1, value);
}

// The person was in the sign-in window, which stays on top of every other
// window, with a chat window below; then the sign-in window closes before
// Ctrl+V. Nothing ever goes to the chat.
TEST_F(Typing, CtrlVTypesOnlyIntoTheWindowTheUserWasInAlwaysOnTopOrClosed) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    SignIn* chat = NewSignIn("Chat - Messages");
    SignIn* bank = NewSignIn("Example Bank - Sign In", "topmost");
    ASSERT_TRUE(chat && bank);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    PressKey('V', VK_CONTROL);
    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    ASSERT_TRUE(ReadSignIn(*chat, &record));
    EXPECT_TRUE(Untouched(record)) << "the chat got " << DescribeRecord(record);

    // Back at the sign-in window, over to the program, and the sign-in
    // window closes meanwhile.
    PostCommand(app.main, CmdTrayRestore);
    ASSERT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }));
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(CloseSignIn(bank));
    PressKey('V', VK_CONTROL);
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, TargetGoneText));
    EXPECT_FALSE(IsMinimized(app.main)) << "stepped back with nowhere to type";
    ASSERT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(SettleSignIn(*chat, &record));
    EXPECT_EQ(SettleMarker, record.user) << "the chat got " << DescribeRecord(record);
    EXPECT_EQ("", record.password);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, ATitleThatDoesNotNameTheEntryIsAskedAboutAndTheDefaultTypesNothing) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    SignIn* forum = NewSignIn("Some Forum - Log In");
    ASSERT_TRUE(forum);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    const char question[] =
        "The title of the window you were in does not name the entry \"Example Bank\":\r\n\r\n"
        "\"Some Forum - Log In\"\r\n\r\n"
        "Type the entry's user name and password into it all the same?";

    ASSERT_TRUE(WorkInSignIn(*forum));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    PressKey('V', VK_CONTROL);
    ASSERT_TRUE(AnswerQuestionWithEnter(app, app.main, AskCaption, question));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_FALSE(IsMinimized(app.main)) << "stepped back though nothing is typed";
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*forum, &record));
    EXPECT_EQ(SettleMarker, record.user) << "typed after No: " << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);

    // Yes types.
    ASSERT_TRUE(EmptySignInField(*forum, SignInUserEdit));
    ASSERT_TRUE(WorkInSignIn(*forum));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('V', VK_CONTROL);
    ASSERT_TRUE(AnswerQuestion(app, app.main, AskCaption, question, IDYES));
    ASSERT_TRUE(OkWith(*forum, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    ASSERT_TRUE(Exit(&app));
}

// Titles that hold a description only as part of a word, in other letters
// or after the code page lost its characters name no entry; of two that
// match, the longer is offered first.
TEST_F(Typing, TheGlobalKeyMatchesDescriptionsAsWholeWordsOnly) {
    App* started = StartAlice({
        MakeEntry("Mail", "bob", "m41l"),
        MakeEntry("Bank", "alice01", "b4nk!"),
        MakeEntry("x", "xu", "xp"),
        MakeEntry("?? Office", "office1", "0ff!"),
        MakeEntry("Example Bank", "alice02", "ex4mple"),
    });
    ASSERT_TRUE(started);
    App& app = *started;
    const struct {
        const char* title;  // UTF-8
        const char* offered;  // the description selected in the chooser; null: every entry
        size_t rows;
    } cases[] = {
        {"Hotmail - Sign in", NULL, 5},
        {"Bankruptcy Forum - Register", NULL, 5},
        {"Wax museum", NULL, 5},
        {"\xEF\xBC\xA2\xEF\xBC\xA1\xEF\xBC\xAE\xEF\xBC\xAB - Sign in", NULL, 5},  // full width
        {"\xD0\x9C\xD0\xBE\xD0\xB9 Office - \xD0\xB2\xD1\x85\xD0\xBE\xD0\xB4", NULL, 5},
        {"Example Bank - Sign in", "Example Bank", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SignIn* window = SignInInFront(c.title);
        ASSERT_TRUE(window);
        PressTypingKey();
        HWND chooser = WaitForAnyChooser(app);
        ASSERT_TRUE(chooser) << "typed without asking which entry";
        EXPECT_EQ(c.offered ? "Type Into" : "No Entry Matches",
                  WindowText(chooser).substr(0, c.offered ? 9 : 16));
        HWND list = GetDlgItem(chooser, IDC_CHOOSERLIST);
        std::vector<Row> rows = ListRows(list, 2);
        EXPECT_EQ(c.rows, rows.size());
        int selected = ListOnlySelectedRow(list);
        if (c.offered) {
            ASSERT_GE(selected, 0);
            EXPECT_EQ(c.offered, rows[(size_t)selected][0]) << "not the closest selected";
        } else {
            EXPECT_EQ(0, ListSelectedCount(list)) << "a row selected with no match";
            // The title as the window has it, full-width letters as they are.
            EXPECT_EQ(L"No Entry Matches \"" + WideOf(c.title) + L"\"", CaptionAsShown(chooser));
        }
        ASSERT_TRUE(WaitUntilActive(chooser));
        PressKey(VK_ESCAPE);
        ASSERT_TRUE(WaitForWindowGone(chooser));
        SignInRecord record;
        ASSERT_TRUE(SettleSignIn(*window, &record));
        EXPECT_EQ(SettleMarker, record.user) << DescribeRecord(record);
        EXPECT_EQ(0, record.oks);
        ASSERT_TRUE(CloseSignIn(window));
    }
    ASSERT_TRUE(Exit(&app));
}

// Over an open dialog of the program nothing of the safe is typed; while
// an idle log-out waits for the entry editor, the global key waits for the
// log-in that follows it.
TEST_F(Typing, TheGlobalKeyOverAnOpenEditorOrAWaitingLogOutTypesOnlyAfterTheLogIn) {
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", 0));
    App* started = StartAlice(BankAndMail);
    ASSERT_TRUE(started);
    App& app = *started;
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    PressTypingKey();
    ASSERT_TRUE(ExpectErrorBox(app, editor, ErrorCaption, DialogOpenText));
    EXPECT_TRUE(IsWindowEnabled(editor));
    EXPECT_FALSE(IsWindowEnabled(app.main)) << "the main window is usable under the editor";
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(SettleMarker, record.user) << DescribeRecord(record);
    ASSERT_TRUE(ClickButton(editor, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(Exit(&app));

    // The idle log-out waits for an editor that holds typed text. (The
    // exit wrote the settings to both hives, and the machine's wins.)
    const int MinuteMs = 2000;
    ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, "Idle_Minutes", 1));
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", 1));
    App& idle = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&idle, "alice", "pw", 2, "HUSHCABINET_TEST_MINUTE_MS=2000\0"));
    PostCommand(idle.main, CmdSelectAll);
    ASSERT_TRUE(WaitFor([&] { return ListCellText(idle.list, 0, 2) != PasswordMask; }));
    PostCommand(idle.main, CmdAddEntry);
    editor = WaitForEditor(idle, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, "Shop"));
    ASSERT_TRUE(WaitFor([&] { return ListCellText(idle.list, 0, 2) == PasswordMask; }, 3 * MinuteMs))
        << "the log-out does not wait";
    ASSERT_TRUE(EmptySignInField(*bank, SignInUserEdit));
    ASSERT_TRUE(BringToForeground(bank->dialog));
    PressTypingKey();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == editor; }))
        << "the editor did not come to the front";
    ASSERT_TRUE(SettlePosted(idle));
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(SettleMarker, record.user) << "typed while the log-out waits: " << DescribeRecord(record);
    ASSERT_TRUE(EmptySignInField(*bank, SignInUserEdit));

    // The editor is given up; the log-out comes, then the log-in, then the
    // typing into the same window.
    ASSERT_TRUE(ClickButton(editor, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForLoggedIn(idle, false));
    HWND login = WaitForDialog(idle.pid, LoginCaption);
    ASSERT_TRUE(login) << "no log-in after the log-out";
    ASSERT_TRUE(ReadSignIn(*bank, &record));
    EXPECT_TRUE(Untouched(record)) << DescribeRecord(record);
    ASSERT_TRUE(LogInThroughDialog(idle, login, "alice", "pw"));
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    ASSERT_TRUE(Exit(&idle));
}

TEST_F(Typing, WithLogOutWhenHiddenCtrlVTypesFirstAndLogsOutAfter) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Logout_On_Hide", 1));
    SignIn* bank = NewSignIn("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    PressKey('V', VK_CONTROL);
    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record) << "; " << OnScreen(app);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    EXPECT_TRUE(WaitForLoggedIn(app, false)) << "not logged out after the typing";
    EXPECT_TRUE(IsMinimized(app.main));
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
}

// The global key while the log-in dialog greets: that dialog comes to the
// front, no second one opens, and the typing goes on after the log-in.
TEST_F(Typing, TheGlobalKeyOverTheLogInDialogWaitsForItAndOpensNoOther) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    PressTypingKey();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == login; }))
        << "the log-in dialog did not come to the front";
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_EQ(1, LoginDialogCount(app));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    ASSERT_TRUE(SettlePostedWithNoDialog(app)) << "a log-in dialog stayed open";
    EXPECT_EQ(0, LoginDialogCount(app));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, NeverIntoTheProgramsOwnWindowsNorWithoutAWindowBehindIt) {
    App* started = StartAlice(BankAndMail);
    ASSERT_TRUE(started);
    App& app = *started;
    ASSERT_TRUE(BringToForeground(app.main));
    PressTypingKey();
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, OwnWindowText));

    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    PressKey('V', VK_CONTROL);
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, NoWindowText));
    EXPECT_FALSE(IsMinimized(app.main)) << "stepped back with nowhere to type";
    ASSERT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Typing, AShortcutKeyStillHeldAfterTwoSecondsTypesNothing) {
    App* started = StartAlice(BankAndMail);
    ASSERT_TRUE(started);
    App& app = *started;
    SignIn* bank = SignInInFront("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    {
        // Wine lets keys go that its display does not see held when a
        // window takes the focus: the modifiers are held as PressKey holds
        // them, which waits that out, and the letter then stays down.
        bool held = HoldModifierKeys(VK_CONTROL, VK_MENU);
        if (!held) ReleaseModifierKeys(VK_CONTROL, VK_MENU);
        ASSERT_TRUE(held);
        HeldKey letter('A');
        ReleaseModifierKeys(VK_CONTROL, VK_MENU);
        ASSERT_TRUE(letter.down);
        ASSERT_TRUE(ExpectErrorBox(app, NULL, ErrorCaption, NotInFrontText));
    }
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*bank, &record));
    EXPECT_EQ(SettleMarker, record.user) << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(Exit(&app));
}

// Another program's window takes the front for 300 ms while the user is in
// the program, and gives it back: its title names the entry, but the user
// never worked in it, so it gets nothing and the window the user came from
// gets the entry.
TEST_F(Typing, AWindowThatTakesTheFrontForAMomentIsNotTheOneTypedInto) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", BankAndMail));
    SignIn* support = NewSignIn("Example Bank Support");
    SignIn* bank = NewSignIn("Example Bank - Sign In");
    ASSERT_TRUE(support && bank);
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    HWND bar = FindStatusBar(app.main);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Example Bank")));
    ASSERT_TRUE(FlashSignIn(*support));
    ASSERT_EQ(app.main, GetForegroundWindow());
    PressKey('V', VK_CONTROL);
    SignInRecord record;
    ASSERT_TRUE(OkWith(*bank, &record, 1)) << DescribeRecord(record) << "; " << OnScreen(app);
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ("b4nk!", record.okPassword);
    ASSERT_TRUE(ReadSignIn(*support, &record));
    EXPECT_TRUE(Untouched(record)) << "the window that flashed got " << DescribeRecord(record);
    EXPECT_TRUE(WaitForStatusText(bar, UpdatePart, "Typed into Example Bank - Sign In"))
        << DescribeStatus(bar);
    ASSERT_TRUE(Exit(&app));
}

// A page replaced by another in the same window after the third character
// of the user name, or the window closes then: nothing more goes, and the
// user is told why and how far it came.
TEST_F(Typing, AWindowThatChangesItsTitleOrClosesAfterTheThirdCharacterGetsNothingMore) {
    const std::string user = "a.rather.long.user.name";
    App* started = StartAlice({MakeEntry("Example Bank", user, "b4nk!")});
    ASSERT_TRUE(started);
    App& app = *started;
    const struct {
        std::string option;
        const char* reason;
        bool closes;
    } cases[] = {
        {RetitleAfterOption(3, "Example Bank - Transfer Money"),
         "Typing stopped because the title of the window changed.", false},
        {"close-after=3", "Typing stopped because the window closed.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SignIn* bank = SignInInFront("Example Bank - Sign In", c.option);
        ASSERT_TRUE(bank);
        PressTypingKey();
        std::string told = std::string(c.reason) +
                           "\r\nTyped: 3 of the 23 characters of the user name.\r\n"
                           "Nothing more was typed.";
        ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, told.c_str())) << Holds(*bank);
        SignInRecord record;
        ASSERT_TRUE(ReadSignIn(*bank, &record));
        EXPECT_EQ(user.substr(0, 3), record.user);
        EXPECT_EQ("", record.password);
        EXPECT_EQ(0, record.oks);
        if (!c.closes) ASSERT_TRUE(CloseSignIn(bank));
    }
    ASSERT_TRUE(Exit(&app));
}

// The window's title changes while the chooser for it is open: the entry
// was chosen for the page before, so nothing is typed.
TEST_F(Typing, AChooserWhoseWindowChangedItsTitleTypesNothing) {
    App* started = StartAlice(BankAndMail);
    ASSERT_TRUE(started);
    App& app = *started;
    SignIn* forum = SignInInFront("Some Forum - Log In");
    ASSERT_TRUE(forum);
    PressTypingKey();
    HWND chooser = WaitForChooser(app, "No Entry Matches \"Some Forum - Log In\"");
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(SetWindowTextA(forum->dialog, "Some Forum - Private Messages"));
    ASSERT_TRUE(ClickListRow(GetDlgItem(chooser, IDC_CHOOSERLIST), 0));
    PressKey(VK_RETURN);
    ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption,
                               "Typing stopped because the title of the window changed.\r\n"
                               "Nothing was typed."));
    SignInRecord record;
    ASSERT_TRUE(SettleSignIn(*forum, &record));
    EXPECT_EQ(SettleMarker, record.user) << DescribeRecord(record);
    EXPECT_EQ(0, record.oks);
    ASSERT_TRUE(Exit(&app));
}

// The idle log-out while the user types in another program's window, the
// program's window visible behind it: the log-in waits, and the window
// keeps the focus and the keys, until the user comes to the program.
TEST_F(Typing, TheIdleLogOutOpensNoLogInOverAnotherProgramsWindow) {
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", 1));
    SignIn* bank = NewSignIn("Example Bank - Sign In");
    ASSERT_TRUE(bank);
    App* started = StartAlice(BankAndMail, "HUSHCABINET_TEST_MINUTE_MS=4000\0");
    ASSERT_TRUE(started);
    App& app = *started;
    ASSERT_TRUE(WorkInSignIn(*bank));
    ASSERT_TRUE(WaitForLoggedIn(app, false)) << "no idle log-out";
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_EQ(bank->dialog, GetForegroundWindow()) << OnScreen(app);
    EXPECT_EQ(0, LoginDialogCount(app)) << OnScreen(app);
    EXPECT_EQ(GetDlgItem(bank->dialog, SignInUserEdit), FocusedWindow(bank->dialog));
    ASSERT_TRUE(TypeText("next"));
    SignInRecord record;
    EXPECT_TRUE(WaitForSignIn(*bank, &record, [](const SignInRecord& r) { return r.user == "next"; }))
        << DescribeRecord(record) << "; " << OnScreen(app);
    EXPECT_EQ(0, LoginDialogCount(app)) << OnScreen(app);

    // The user comes to the program: the log-in is there.
    ASSERT_TRUE(BringToForeground(app.main));
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login) << OnScreen(app);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
