// Users reach their safes: the greeting log-in dialog, every refusal of the
// account dialogs, creating a user, logging in and out, and changing the
// master password.
#include "tests/e2e/hushcabinet.h"

namespace {

// Drives the program through its own windows and judges it by dialog texts, menu states, the entry
// list and the safe files on disk. Tests that need a safe write it before the start, then bring
// the program to the log-in dialog or past it, and finish with Exit. DumpSafe reads a safe back
// independently of the windows: the tests expect 0 from it under the right password and 3 under a
// replaced one. ASSERT guards steps that the rest of a test depends on, while EXPECT lets the
// remaining checks run.
class Accounts : public HushcabinetTest {};

// Serves both as the content written into safes and as the expected result. The row counts of 3 in
// the tests below are literals, so a change in the number of entries must be carried over to them.
const std::vector<Entry> ThreeEntries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "alice@mail", "m41l"),
    MakeEntry("Shop", "al", "sh0p"),
};

TEST_F(Accounts, LogInDialogGreetsOnceWithTheLastUser) {
    // Has to be stored before the start, because the dialog is expected to show the name as soon
    // as it opens.
    ASSERT_TRUE(WriteSettingString(HKEY_CURRENT_USER, "Last_Username", "alice"));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    Snap("greeting");
    EXPECT_EQ(1u, DialogsOf(app.pid).size()) << "one dialog at start";
    EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
    EXPECT_EQ("", ControlText(login, IDC_PASSWORD));
    EXPECT_EQ(MainTitle, WindowText(app.main));
    EXPECT_FALSE(LoggedIn(app));
    // Offering a name must not count as being logged in, so commands that need an open safe are
    // still grayed.
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdSetPassword));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdAddEntry));

    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    // Later restores do not greet again.
    ASSERT_TRUE(MinimizeMain(app));
    ASSERT_TRUE(RestoreMain(app));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_FALSE(LoggedIn(app));
    ASSERT_TRUE(Exit(&app));
}

// The counterpart of the greeting test: no name is stored here, so the field must be empty. It can
// pass only if no name from an earlier test is still stored.
TEST_F(Accounts, FirstStartOffersNoName) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    EXPECT_EQ("", ControlText(login, IDC_USERNAME));
    // Exit waits for the open dialog.
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

// All refusals run through one dialog, which also shows that each of them leaves it usable for the
// next attempt.
TEST_F(Accounts, LogInRefusalsKeepTheDialogOpen) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "secret", ThreeEntries));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    struct Case {
        std::string user, password;
        const char* caption;
        const char* text;
    };
    // The malformed names come with the right password for alice, so only the name can be the
    // cause. AUX and COM7 are device names on Windows and are tried in different letter case.
    // "nobody" is well formed but has no safe, hence its different text, and "SECRET" shows that
    // the case of a password counts. The escape \xe9 ends before the l, which is no hex digit; a
    // following letter from a to f would be read as part of it.
    const Case cases[] = {
        {"bad name", "secret", InvalidNameCaption, InvalidNameText},
        {"al-ice", "secret", InvalidNameCaption, InvalidNameText},
        {"al_ice", "secret", InvalidNameCaption, InvalidNameText},
        {"\xe9lise", "secret", InvalidNameCaption, InvalidNameText},
        {"", "secret", InvalidNameCaption, InvalidNameText},
        {"aux", "secret", InvalidNameCaption, InvalidNameText},
        {"COM7", "secret", InvalidNameCaption, InvalidNameText},
        {"nobody", "secret", ErrorCaption, NoSuchUserText},
        {"alice", "wrong", ErrorCaption, WrongPasswordText},
        {"alice", "SECRET", ErrorCaption, WrongPasswordText},
        {"alice", "", ErrorCaption, WrongPasswordText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("user \"" + c.user + "\", password \"" + c.password + "\"");
        ASSERT_TRUE(SetControlText(login, IDC_USERNAME, c.user));
        ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, c.password));
        ClickButton(login, IDOK);
        if (c.text == WrongPasswordText && c.password == "wrong") Snap("wrong-password");
        EXPECT_TRUE(ExpectErrorBox(app, login, c.caption, c.text));
        EXPECT_TRUE(IsWindow(login)) << "the dialog closed";
        // What was typed must survive the error box, so that a user can correct it without
        // starting over.
        EXPECT_EQ(c.user, ControlText(login, IDC_USERNAME));
        EXPECT_EQ(c.password, ControlText(login, IDC_PASSWORD));
        EXPECT_FALSE(LoggedIn(app));
    }
    // Alice's safe holds three entries, so an empty list shows that no refused attempt loaded any
    // of them.
    EXPECT_EQ(0, ListRowCount(app.list));
    // The right password still opens the safe after all that.
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "secret"));
    EXPECT_TRUE(WaitForRowCount(app, 3));
    ASSERT_TRUE(Exit(&app));
}

// Runs in two rounds so that each box has one cause: first bad passwords with a good name, then
// bad names with a good password.
TEST_F(Accounts, NewUserRefusals) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    Snap("new-user");
    EXPECT_TRUE(ControlEnabled(dialog, IDC_USERNAME));
    EXPECT_EQ("", ControlText(dialog, IDC_USERNAME));
    // Ownership keeps the new-user dialog above the log-in dialog it was opened from. The password
    // dialog of a logged-in user belongs to the main window instead.
    EXPECT_EQ(login, GetWindow(dialog, GW_OWNER));

    struct Case {
        std::string password, confirm;
        const char* text;
    };
    // An empty password with a filled confirmation is also a mismatch, yet the empty text is
    // expected, so that check has to come first. "ABC" and "abc " show that letter case and a
    // trailing space both count as differences.
    const Case cases[] = {
        {"", "", EmptyPasswordText},
        {"", "abc", EmptyPasswordText},
        {"abc", "", MismatchText},
        {"abc", "abd", MismatchText},
        {"abc", "ABC", MismatchText},
        {"abc", "abc ", MismatchText},
    };
    const std::string user = "newbie";
    for (const Case& c : cases) {
        SCOPED_TRACE("password \"" + c.password + "\", confirm \"" + c.confirm + "\"");
        // Filling also submits the dialog: the error box is expected straight afterwards, with no
        // click in between.
        ASSERT_TRUE(FillPasswordDialog(dialog, &user, c.password, c.confirm));
        EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, c.text));
        EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed";
        EXPECT_TRUE(IsWindow(login));
    }
    // Checked once after the loop: a file left by any of the refused attempts would still be
    // there.
    EXPECT_FALSE(FileExists(SafePath(user)));

    // Cancel closes only the new-user dialog.
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_TRUE(IsWindowVisible(login));

    // A name that cannot be a file is refused after the passwords; both
    // dialogs stay open with what was typed.
    dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    // The list holds plain C strings, so each round builds its own std::string, whose address the
    // dialog helper takes.
    for (const std::string badName : {"new user", "", "CON", "nul", "Com3", "lpt1"}) {
        SCOPED_TRACE("name \"" + badName + "\"");
        ASSERT_TRUE(FillPasswordDialog(dialog, &badName, "pw", "pw"));
        EXPECT_TRUE(ExpectErrorBox(app, dialog, InvalidNameCaption, InvalidNameText));
        EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed";
        EXPECT_TRUE(IsWindow(login));
        EXPECT_EQ(badName, ControlText(dialog, IDC_USERNAME));
        EXPECT_EQ("pw", ControlText(dialog, IDC_PASSWORD));
        EXPECT_EQ("pw", ControlText(dialog, IDC_CONFIRM));
        // A device name "exists" whatever is on the disk.
        if (badName.size() > 4) {
            // Only "new user", with 8 characters, gets here. The device names have 3 or 4, and the
            // empty name is checked after the loop.
            EXPECT_FALSE(FileExists(SafePath(badName)));
        }
    }
    EXPECT_FALSE(FileExists(SafePath("")));
    EXPECT_TRUE(IsWindowVisible(login));
    EXPECT_FALSE(LoggedIn(app));
    // Closed from the inside out, since the log-in dialog owns this one.
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Accounts, CreateUserLogOutAndLogInAgain) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(CreateUserFromLogin(app, login, "alice", "pw1"));
    Snap("new-user-logged-in");
    std::vector<Entry> entries;
    // Read while the user is still logged in and before any further command, so creating the user
    // must itself have written the file.
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw1", &entries)) << "an empty safe is written";
    EXPECT_TRUE(entries.empty()) << Describe(entries);
    EXPECT_EQ(0, ListRowCount(app.list));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdAddEntry));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdSetPassword));
    // Log In while logged in (Ctrl+L) opens nothing.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('L', VK_CONTROL);
    EXPECT_TRUE(SettleWithNoDialog(app));

    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    Snap("logged-out");
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdAddEntry));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdSetPassword));
    // Logging out must leave a safe that still opens under the same password. NULL is passed
    // because only the result matters here.
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw1", NULL));

    // Commands of a logged-in user, sent while nobody is, change nothing:
    // the last user's safe stays as it is and no dialog opens.
    std::string before;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &before));
    // Log Out stands first and last, so it is also tried after the other commands have been
    // refused.
    for (int command : {CmdLogOut, CmdSetPassword, CmdDeleteEntries, CmdEditEntry, CmdLogOut})
        PostCommand(app.main, command);
    EXPECT_TRUE(SettleWithNoDialog(app));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &after));
    // Comparing bytes is stricter than comparing entries: a strong safe takes a new nonce for
    // every save, so even a rewrite with the same content would show. EXPECT_TRUE on the
    // comparison keeps a failure from printing the binary contents, as EXPECT_EQ would.
    EXPECT_TRUE(before == after) << "a command while logged out rewrote the safe";
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw1", NULL));
    EXPECT_FALSE(LoggedIn(app));

    // Ctrl+L opens the dialog, offering the user who logged out.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('L', VK_CONTROL);
    login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw1"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Accounts, CreatingAnExistingUserAsksFirst) {
    ASSERT_TRUE(CreateSafe(SafePath("bob"), "old", ThreeEntries));
    std::string before;
    // Read before the program starts, so the later comparison covers everything the program does
    // up to the second No.
    ASSERT_TRUE(ReadWholeFile(SafePath("bob"), &before));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));

    // Enter answers No, and No deletes and writes nothing and logs nobody
    // in; both dialogs stay open with what was typed.
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    const std::string bob = "bob";
    ASSERT_TRUE(FillPasswordDialog(dialog, &bob, "new", "new"));
    EXPECT_TRUE(AnswerQuestionWithEnter(app, dialog, "bob", DeleteUserText));
    // The dialog is submitted again because the first question has been answered; No is now given
    // by its button instead of by Enter.
    ASSERT_TRUE(FillPasswordDialog(dialog, &bob, "new", "new"));
    EXPECT_TRUE(AnswerQuestion(app, dialog, "bob", DeleteUserText, IDNO));
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed after No";
    EXPECT_TRUE(IsWindow(login));
    EXPECT_EQ("bob", ControlText(dialog, IDC_USERNAME));
    EXPECT_EQ("new", ControlText(dialog, IDC_PASSWORD));
    EXPECT_FALSE(LoggedIn(app));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(SafePath("bob"), &after));
    // One comparison covers both ways of answering No.
    EXPECT_TRUE(before == after) << "the safe changed after No";

    // Yes: an empty safe under the new password, and bob is logged in.
    ASSERT_TRUE(FillPasswordDialog(dialog, &bob, "new", "new"));
    EXPECT_TRUE(AnswerQuestion(app, dialog, "bob", DeleteUserText, IDYES));
    EXPECT_TRUE(WaitForWindowGone(dialog));
    EXPECT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_EQ(0, ListRowCount(app.list));
    std::vector<Entry> entries;
    EXPECT_EQ(0, DumpSafe(SafePath("bob"), "new", &entries));
    // An empty list tells a replaced safe from the old one merely encrypted again under the new
    // password, which would still hold three entries.
    EXPECT_TRUE(entries.empty()) << Describe(entries);
    // The old password must fail too, or the former safe would still be in place.
    EXPECT_EQ(3, DumpSafe(SafePath("bob"), "old", NULL));
    ASSERT_TRUE(Exit(&app));
}

// Follows one change from refused input to the new password, then checks the result in the window,
// in the file and through a fresh log-in.
TEST_F(Accounts, ChangeTheMasterPassword) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "old", ThreeEntries));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "old", 3));
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    Snap("set-password");
    // The name is shown but cannot be edited, so the dialog changes the password of the current
    // user and no other.
    EXPECT_FALSE(ControlEnabled(dialog, IDC_USERNAME));
    EXPECT_EQ("alice", ControlText(dialog, IDC_USERNAME));
    EXPECT_EQ(app.main, GetWindow(dialog, GW_OWNER));

    // NULL stands in for the name, since the field is disabled and already filled.
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "", ""));
    EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, EmptyPasswordText));
    // The two differ only in the case of one letter.
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "new", "New"));
    EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, MismatchText));
    ASSERT_TRUE(IsWindow(dialog));

    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "new", "new"));
    ASSERT_TRUE(WaitForWindowGone(dialog));
    // Changing the password must not end the session: the user stays logged in and the list keeps
    // its rows.
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, 3));
    // The list and the file are each compared with the original entries, because either could lose
    // something while the other stays right.
    EXPECT_TRUE(SameEntries(ThreeEntries, ShownEntries(app))) << Describe(ShownEntries(app));
    std::vector<Entry> entries;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "new", &entries));
    EXPECT_TRUE(SameEntries(ThreeEntries, entries)) << Describe(entries);
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "old", NULL)) << "the old password still opens it";

    // After logging out, only the new password logs in.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    // Only the password is typed, so the dialog must already offer alice. With an empty name the
    // invalid-name box would appear instead of the wrong-password one.
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "old"));
    ClickButton(login, IDOK);
    EXPECT_TRUE(ExpectErrorBox(app, login, ErrorCaption, WrongPasswordText));
    // Goes on in the dialog that has just refused the old password, so the refusal must have left
    // it usable.
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "new"));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
