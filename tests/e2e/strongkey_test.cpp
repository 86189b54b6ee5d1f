// The strong key as a person uses it: turned on and off from the Passwords
// menu, a log-in to a safe of each format, the status bar and the menu
// naming the key, safetool reading what the program wrote, and the question
// about a weak new master password.
#include "tests/e2e/hushcabinet.h"

namespace {

// One menu command opens the dialog under either caption, depending on the key in use: this one
// when the strong key is about to be turned on, the next when the safe goes back to the 1.0 key.
const char StrongKeyCaption[] = "Strong Key";
const char OneZeroKeyCaption[] = "1.0 Key";
const char NotTheMasterText[] = "That is not the master password of this safe.";
// Expected both for a wrong password and for a changed file: the program gives the same answer to
// the two.
const char StrongRefusedText[] = "User could not be logged on.\r\nThe password is wrong, or the safe file is damaged.";
// Counted from 0, after the user and the count; it has to agree with the enum in status_test.cpp.
const int KeyPart = 2;  // of the status bar

const std::vector<Entry> Two = {MakeEntry("Bank", "alice01", "b4nk!"), MakeEntry("Mail", "al", "m41l")};

// Replaces *bytes with the file's contents, read in pieces of up to 4096 bytes until a read brings
// none: 10000 bytes arrive as 4096, 4096 and 1808. If the file cannot be opened, *bytes is left as
// it was.
bool ReadWholeFileHere(const std::string& path, std::string* bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD n = 0;
    bytes->clear();
    while (ReadFile(h, buffer, sizeof buffer, &n, NULL) && n > 0) bytes->append(buffer, n);
    CloseHandle(h);
    return true;
}

bool WriteWholeFileHere(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS drops the old contents, so no tail of a longer file remains behind the new
    // bytes.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &n, NULL) && n == bytes.size();
    // CloseHandle stands first so that it runs even when the write failed. The other way round, &&
    // would skip it, and the handle, opened without sharing, would keep the program from opening
    // the safe.
    return CloseHandle(h) && ok;
}

class StrongKey : public HushcabinetTest {
protected:
    // Passwords > Strong Key, the master password typed into its dialog.
    ::testing::AssertionResult ChooseStrongKey(const App& app, const char* caption, const std::string& password,
                                               bool wrongFirst = false) {
        PostCommand(app.main, CmdStrongKey);
        HWND dialog = WaitForDialog(app.pid, caption);
        if (!dialog) return ::testing::AssertionFailure() << "no \"" << caption << "\" dialog";
        std::string text = ControlText(dialog, IDC_STRONGKEYTEXT);
        // The warning about 1.0 programs is required only when the strong key is being turned on;
        // going back to the 1.0 key brings no such limit.
        if (strcmp(caption, StrongKeyCaption) == 0 &&
            text.find("cannot be opened by version 1.0 programs") == std::string::npos)
            return ::testing::AssertionFailure() << "the dialog does not say what 1.0 programs do: " << text;
        // Tries the password with an "x" added, "pwx" for "pw". The error must leave the dialog
        // open, because the right password then goes into that same dialog.
        if (wrongFirst) {
            if (!SetControlText(dialog, IDC_PASSWORD, password + "x") || !ClickButton(dialog, IDOK))
                return ::testing::AssertionFailure() << "could not fill the dialog";
            ::testing::AssertionResult told = ExpectErrorBox(app, dialog, ErrorCaption, NotTheMasterText);
            if (!told) return told;
            if (!IsWindow(dialog)) return ::testing::AssertionFailure() << "a wrong password closed the dialog";
        }
        if (!SetControlText(dialog, IDC_PASSWORD, password) || !ClickButton(dialog, IDOK))
            return ::testing::AssertionFailure() << "could not fill the dialog";
        // The closing of the dialog is the sign that the password was accepted, so callers look at
        // the bar and the file after this.
        if (!WaitForWindowGone(dialog, 20000)) return ::testing::AssertionFailure() << "the dialog stayed open";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult ShowsKey(const App& app, bool strong) {
        HWND bar = FindStatusBar(app.main);
        const char* text = strong ? "Strong key" : "1.0 key";
        // The bar is waited for, while the menu below is read once; the order lets the program
        // finish the change before the menu is looked at.
        if (!WaitForStatusText(bar, KeyPart, text, DefaultTimeoutMs))
            return ::testing::AssertionFailure() << "the status bar says \"" << StatusPartText(bar, KeyPart)
                                                 << "\", not \"" << text << "\"";
        if (MenuItemChecked(app.main, CmdStrongKey) != strong)
            return ::testing::AssertionFailure() << "Strong Key is " << (strong ? "not " : "") << "checked";
        return ::testing::AssertionSuccess();
    }
    // Uses EXPECT because gtest's ASSERT macros work only in functions that return void. When the
    // safe cannot be read, the failure is recorded and the caller still gets a vector to compare.
    std::vector<Entry> Stored(const std::string& password = "pw") {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), password, &stored));
        return stored;
    }
};

TEST_F(StrongKey, TurnedOnAndOffTheSafeIsWrittenInEachFormatAndTheBarSaysWhich) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    EXPECT_TRUE(ShowsKey(app, false));

    ASSERT_TRUE(ChooseStrongKey(app, StrongKeyCaption, "pw", true));
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries(Two, Stored())) << "safetool reads the strong safe";
    // The password differs in the case of one letter. safetool answers 3 when the password does
    // not open the safe, and 0 when it does.
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "pW", NULL));
    EXPECT_FALSE(IsStrongSafe(dir + "alice.1.bak")) << "the 1.0 safe is the newest backup";

    // A change of this log-in is saved with the strong key.
    const Entry shop = MakeEntry("Shop", "al", "sh0p");
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, shop));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    // Lets the save finish before the file is examined; the new row in the list does not by itself
    // prove that the safe has been written.
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], shop}, Stored()));

    // Log-in to the strong safe: a wrong password is refused, the right one opens it.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    HWND bar = FindStatusBar(app.main);
    EXPECT_TRUE(WaitForStatusText(bar, KeyPart, "", DefaultTimeoutMs)) << "no key while nobody is logged in";
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdStrongKey));
    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "Pw"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    ASSERT_TRUE(ExpectErrorBox(app, login, ErrorCaption, StrongRefusedText));
    // Goes on in the dialog that refused "Pw", so this also shows that a refusal leaves the log-in
    // usable.
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(ShowsKey(app, true));

    // The caption is the other one now, which shows that the dialog follows the key found at
    // log-in.
    ASSERT_TRUE(ChooseStrongKey(app, OneZeroKeyCaption, "pw"));
    EXPECT_TRUE(ShowsKey(app, false));
    EXPECT_FALSE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], shop}, Stored()));
    ASSERT_TRUE(Exit(&app));
}

// A strong safe made elsewhere (safetool) opens at the log-in that greets
// the user, and a new master password keeps the strong key.
TEST_F(StrongKey, ALogInFindsTheStrongKeyAndANewMasterPasswordKeepsIt) {
    // The costs argument makes this a strong safe; without it CreateSafe writes the 1.0 format, as
    // in the test above.
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    EXPECT_TRUE(ShowsKey(app, true));
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    // Long, and with spaces among the letters, so that the question about a weak password should
    // not come up; nothing here would answer it, and the dialog would stay open.
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "a much longer master password", "a much longer master password"));
    ASSERT_TRUE(WaitForWindowGone(dialog, 20000));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries(Two, Stored("a much longer master password")));
    // The old password must no longer open the safe.
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "pw", NULL));
    ASSERT_TRUE(Exit(&app));
}

// A weak new master password is asked about; Enter (the default) goes back
// to it, Yes takes it.
TEST_F(StrongKey, AWeakNewMasterPasswordIsAskedAboutAndEnterGoesBack) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    // Each password breaks one rule and keeps the other: "short1A!" mixes four kinds of character
    // but has 8 of them, "onlylowercaseletters" has 20 but of a single kind. So the reason in the
    // question can be told apart.
    struct Case {
        const char* password;
        const char* why;
    } weak[] = {{"short1A!", "shorter than 10 characters"}, {"onlylowercaseletters", "one kind of character"}};
    for (const Case& c : weak) {
        SCOPED_TRACE(c.password);
        ASSERT_TRUE(SetControlText(dialog, IDC_USERNAME, "carol"));
        ASSERT_TRUE(SetControlText(dialog, IDC_PASSWORD, c.password));
        ASSERT_TRUE(SetControlText(dialog, IDC_CONFIRM, c.password));
        ASSERT_TRUE(ClickButton(dialog, IDOK));
        HWND box = WaitForMessageBox(app.pid, WeakPasswordCaption);
        ASSERT_TRUE(box);
        MessageBoxInfo info = ReadMessageBox(box);
        EXPECT_NE(std::string::npos, info.text.find(c.why)) << info.text;
        // Yes comes first, yet Enter goes back to the dialog below, so No must be the default
        // button.
        EXPECT_EQ(std::vector<int>({IDYES, IDNO}), info.buttons);
        ASSERT_TRUE(BringToForeground(box));
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitForWindowGone(box));
        EXPECT_TRUE(IsWindow(dialog)) << "Enter went back to the dialog";
        // Going back must leave nothing on disk: no file exists for carol until the question is
        // answered with Yes.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(SafePath("carol").c_str())) << "no safe yet";
    }
    // NULL leaves the user name alone; "carol" is still in its field from the last round of the
    // loop.
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "short", "short"));  // taken with Yes
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_FALSE(IsStrongSafe(SafePath("carol"))) << "a new user gets the 1.0 format";
    EXPECT_EQ(0, DumpSafe(SafePath("carol"), "short", NULL));
    EXPECT_TRUE(ShowsKey(app, false));
    ASSERT_TRUE(Exit(&app));
}

// A strong safe changed in one bit does not open, even with its password,
// and the log-in says it may be damaged; the unchanged file opens.
TEST_F(StrongKey, AStrongSafeChangedInOneBitDoesNotOpen) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &bytes));
    std::string changed = bytes;
    // Flips one bit of the middle byte, so 0x41 would become 0x51, and the size of the file stays
    // the same.
    changed[changed.size() / 2] ^= 0x10;
    ASSERT_TRUE(WriteWholeFileHere(SafePath("alice"), changed));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    ASSERT_TRUE(ExpectErrorBox(app, login, ErrorCaption, StrongRefusedText));
    EXPECT_FALSE(LoggedIn(app));
    // Puts the original bytes back while the program runs. The next log-in succeeds with the same
    // password, so the refusal came from the changed bit, and the program reads the file anew at
    // each attempt.
    ASSERT_TRUE(WriteWholeFileHere(SafePath("alice"), bytes));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
