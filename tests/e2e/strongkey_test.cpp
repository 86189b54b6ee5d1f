// The strong key as a person uses it: turned on and off from the Passwords
// menu, a log-in to a safe of each format, the status bar and the menu
// naming the key, safetool reading what the program wrote, and the question
// about a weak new master password.
#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/hushcabinet.h"

namespace {

const char StrongKeyCaption[] = "Strong Key";
const char OneZeroKeyCaption[] = "1.0 Key";
const char NotTheMasterText[] = "That is not the master password of this safe.";
const char StrongRefusedText[] = "User could not be logged on.\r\nThe password is wrong, or the safe file is damaged.";
const int KeyPart = 2;  // of the status bar
const int NotePart = 4;  // its last part, after the key's
const char ReplacedText[] = "A safe without a strong key has replaced the strong one: alice.SAFE";
const char OldCopyText[] = "An old copy may have been put back";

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
        if (strcmp(caption, StrongKeyCaption) == 0 &&
            text.find("cannot be opened by version 1.0 programs") == std::string::npos)
            return ::testing::AssertionFailure() << "the dialog does not say what 1.0 programs do: " << text;
        if (wrongFirst) {
            if (!SetControlText(dialog, IDC_PASSWORD, password + "x") || !ClickButton(dialog, IDOK))
                return ::testing::AssertionFailure() << "could not fill the dialog";
            ::testing::AssertionResult told = ExpectErrorBox(app, dialog, ErrorCaption, NotTheMasterText);
            if (!told) return told;
            if (!IsWindow(dialog)) return ::testing::AssertionFailure() << "a wrong password closed the dialog";
        }
        if (!SetControlText(dialog, IDC_PASSWORD, password) || !ClickButton(dialog, IDOK))
            return ::testing::AssertionFailure() << "could not fill the dialog";
        if (!WaitForWindowGone(dialog, 20000)) return ::testing::AssertionFailure() << "the dialog stayed open";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult ShowsKey(const App& app, bool strong) {
        HWND bar = FindStatusBar(app.main);
        const char* text = strong ? "Strong key" : "1.0 key";
        if (!WaitForStatusText(bar, KeyPart, text, DefaultTimeoutMs))
            return ::testing::AssertionFailure() << "the status bar says \"" << StatusPartText(bar, KeyPart)
                                                 << "\", not \"" << text << "\"";
        if (MenuItemChecked(app.main, CmdStrongKey) != strong)
            return ::testing::AssertionFailure() << "Strong Key is " << (strong ? "not " : "") << "checked";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult AddHere(const App& app, const Entry& entry, int rows) {
        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true);
        if (!editor) return ::testing::AssertionFailure() << "no editor";
        ::testing::AssertionResult filled = FillEditorAndOk(editor, entry);
        if (!filled) return filled;
        if (!WaitForRowCount(app, rows)) return ::testing::AssertionFailure() << "the row did not come";
        return ::testing::AssertionSuccess();
    }
    // Whether the file opens with password and with none of the others.
    ::testing::AssertionResult StrongAndOpensWithOnly(const std::string& name, const std::string& password) {
        std::string path = JoinPath(dir, name);
        if (!IsStrongSafe(path)) return ::testing::AssertionFailure() << name << " is not strong";
        if (DumpSafe(path, password, NULL) != 0)
            return ::testing::AssertionFailure() << name << " does not open with its master password";
        for (const char* other : {"pw", "pW", "a much longer master password"}) {
            if (password != other && DumpSafe(path, other, NULL) != 3)
                return ::testing::AssertionFailure() << name << " opens with " << other;
        }
        return ::testing::AssertionSuccess();
    }
    // Starts the program and tries alice's log-in with "pw", which is
    // refused as a damaged safe; the log-in dialog stays open.
    ::testing::AssertionResult StartRefusedLogIn(App** started, HWND* login) {
        App& app = *NewApp();
        *started = &app;
        ::testing::AssertionResult ok = StartToLogin(&app, login);
        if (!ok) return ok;
        if (!SetControlText(*login, IDC_USERNAME, "alice") || !SetControlText(*login, IDC_PASSWORD, "pw") ||
            !ClickButton(*login, IDOK))
            return ::testing::AssertionFailure() << "could not fill the log-in dialog";
        ok = ExpectErrorBox(app, *login, ErrorCaption, StrongRefusedText);
        if (!ok) return ok;
        if (LoggedIn(app)) return ::testing::AssertionFailure() << "logged in";
        return ::testing::AssertionSuccess();
    }
    // Passwords > Set Password to password, still logged in afterwards.
    ::testing::AssertionResult SetPasswordTo(const App& app, const std::string& password) {
        PostCommand(app.main, CmdSetPassword);
        HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
        if (!dialog) return ::testing::AssertionFailure() << "no Set Password dialog";
        ::testing::AssertionResult filled = FillPasswordDialog(dialog, NULL, password, password);
        if (!filled) return filled;
        if (!WaitForWindowGone(dialog, 20000)) return ::testing::AssertionFailure() << "the dialog stayed open";
        if (!WaitForLoggedIn(app, true)) return ::testing::AssertionFailure() << "not logged in after it";
        return ::testing::AssertionSuccess();
    }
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
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "pW", NULL));
    EXPECT_TRUE(IsStrongSafe(JoinPath(dir, "alice.1.bak")))
        << "the 1.0 safe is the newest backup, written again with the strong key";
    EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice.1.bak"), "pw", NULL));

    // A change of this log-in is saved with the strong key.
    const Entry shop = MakeEntry("Shop", "al", "sh0p");
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, shop));
    ASSERT_TRUE(WaitForRowCount(app, 3));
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
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(ShowsKey(app, true));

    ASSERT_TRUE(ChooseStrongKey(app, OneZeroKeyCaption, "pw"));
    EXPECT_TRUE(ShowsKey(app, false));
    EXPECT_FALSE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], shop}, Stored()));
    ASSERT_TRUE(Exit(&app));
}

// Turning the strong key off is refused while an entry holds what a safe
// without it cannot keep: the message names the entry, and the safe stays
// strong with every field.
TEST_F(StrongKey, TurningItOffIsRefusedWhileAnEntryHoldsAWebAddress) {
    std::vector<Entry> three = Two;
    three.push_back({"Shop", "al", "sh0p", "https://shop.example", ""});
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", three, QuickStrongCosts));
    std::string before;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &before));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    EXPECT_TRUE(ShowsKey(app, true));
    PostCommand(app.main, CmdStrongKey);
    HWND dialog = WaitForDialog(app.pid, OneZeroKeyCaption);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_PASSWORD, "pw"));
    ASSERT_TRUE(ClickButton(dialog, IDOK));
    ASSERT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption,
                               "1 entry holds a web address, notes or characters that a safe without the strong "
                               "key cannot keep: \"Shop\".\r\nThe strong key stays on. Empty its web address and "
                               "notes and change those characters to turn it off."));
    ASSERT_TRUE(IsWindow(dialog));
    ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(dialog, DefaultTimeoutMs));
    EXPECT_TRUE(ShowsKey(app, true));
    std::string after;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &after));
    EXPECT_TRUE(before == after) << "the safe is as it was";
    EXPECT_TRUE(SameEntries(three, Stored()));
    ASSERT_TRUE(Exit(&app));
}

// An entry added before the strong key was turned on is taken back by Undo
// after it, and made again by Redo, without a word of entries left alone.
TEST_F(StrongKey, UndoAndRedoTakeBackAChangeMadeBeforeTheStrongKey) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    const Entry shop = MakeEntry("Shop", "al", "sh0p");
    ASSERT_TRUE(AddHere(app, shop, 3));
    ASSERT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(ChooseStrongKey(app, StrongKeyCaption, "pw"));
    EXPECT_TRUE(ShowsKey(app, true));
    ASSERT_TRUE(PostCommand(app.main, CmdUndo));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries(Two, Stored()));
    ASSERT_TRUE(PostCommand(app.main, CmdRedo));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], shop}, Stored()));
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    ASSERT_TRUE(Exit(&app));
}

// A strong safe made elsewhere (safetool) opens at the log-in that greets
// the user, and a new master password keeps the strong key.
TEST_F(StrongKey, ALogInFindsTheStrongKeyAndANewMasterPasswordKeepsIt) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    EXPECT_TRUE(ShowsKey(app, true));
    ASSERT_TRUE(SetPasswordTo(app, "a much longer master password"));
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries(Two, Stored("a much longer master password")));
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "pw", NULL));
    ASSERT_TRUE(Exit(&app));
}

// Turning the strong key on leaves no 1.0 copy beside the safe: the 1.0
// backups there already are written again with the strong key.
TEST_F(StrongKey, TurnedOnEveryKeptBackupIsWrittenAgainWithTheStrongKey) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two));
    const char* weak[] = {"alice.2.bak", "alice.dropped.bak", "alice.conflict-1.bak"};
    for (const char* name : weak) ASSERT_TRUE(CreateSafe(JoinPath(dir, name), "pw", {Two[0]}));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(ChooseStrongKey(app, StrongKeyCaption, "pw"));
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "every backup could be written";
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.1.bak", "pw"));
    for (const char* name : weak) {
        EXPECT_TRUE(StrongAndOpensWithOnly(name, "pw"));
        std::vector<Entry> kept;
        EXPECT_EQ(0, DumpSafe(JoinPath(dir, name), "pw", &kept));
        EXPECT_TRUE(SameEntries({Two[0]}, kept)) << name;
    }
    ASSERT_TRUE(Exit(&app));
}

// Set Password on a strong safe: the backups it writes again under the new
// master password have the strong key, a 1.0 one too.
TEST_F(StrongKey, SetPasswordOnAStrongSafeLeavesNo10Backup) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    ASSERT_TRUE(CreateSafe(JoinPath(dir, "alice.3.bak"), "pw", {Two[1]}));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(SetPasswordTo(app, "a much longer master password"));
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.SAFE", "a much longer master password"));
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.1.bak", "a much longer master password"));
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.3.bak", "a much longer master password"));
    ASSERT_TRUE(Exit(&app));
}

// A 1.0 copy put in the place of the strong safe (a sync client putting an
// old version back) is told once, with the file and the time; its entries
// are shown, the key stays strong, and the safe is strong again at once and
// at the next save.
TEST_F(StrongKey, A10CopyPutInPlaceIsToldOnceAndTheSafeStaysStrong) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    const Entry club = MakeEntry("Club", "m", "cl4b");
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {Two[0], Two[1], club}));
    HWND box = WaitForMessageBox(app.pid, MainTitle, 20000);
    ASSERT_TRUE(box) << "the replaced safe is told";
    MessageBoxInfo info = ReadMessageBox(box);
    EXPECT_NE(std::string::npos, info.text.find(ReplacedText)) << info.text;
    EXPECT_NE(std::string::npos, info.text.find(OldCopyText)) << info.text;
    EXPECT_NE(std::string::npos, info.text.find(", found at ")) << "the time: " << info.text;
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(WaitFor([&] { return IsStrongSafe(SafePath("alice")); }, 20000)) << "saved strong again";
    EXPECT_TRUE(ShowsKey(app, true));
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.1.bak", "pw")) << "the 1.0 copy is kept strong";
    const Entry shop = MakeEntry("Shop", "al", "sh0p");
    ASSERT_TRUE(AddHere(app, shop, 4));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "told once";
    EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], club, shop}, Stored()));
    ASSERT_TRUE(Exit(&app));
}

// An older strong version put back (as a sync client does) lacks entries
// of the version this desk knew: that version is kept as a backup with the
// strong key too.
TEST_F(StrongKey, TheVersionKeptWhenAnOlderOneIsPutBackHasTheStrongKey) {
    const Entry club = MakeEntry("Club", "m", "cl4b");
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {Two[0], Two[1], club}, QuickStrongCosts));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    ASSERT_TRUE(WaitForRowCount(app, 2, 20000));
    HWND bar = FindStatusBar(app.main);
    EXPECT_TRUE(WaitFor([&] {
        return StatusPartText(bar, NotePart).find("The version before is kept as alice.1.bak") != std::string::npos;
    })) << StatusPartText(bar, NotePart);
    EXPECT_TRUE(StrongAndOpensWithOnly("alice.1.bak", "pw"));
    std::vector<Entry> kept;
    EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice.1.bak"), "pw", &kept));
    EXPECT_TRUE(SameEntries({Two[0], Two[1], club}, kept));
    EXPECT_TRUE(ShowsKey(app, true));
    ASSERT_TRUE(Exit(&app));
}

// A look that finds the safe written with the highest costs derives its key
// on a thread of its own: the window answers meanwhile, says so, and Exit
// does not wait for the derivation.
TEST_F(StrongKey, TheWindowAnswersWhileAKeyIsDerivedAndExitDoesNotWaitForIt) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {Two[0]}, "262144,10,4"));
    HWND bar = FindStatusBar(app.main);
    ASSERT_TRUE(WaitForStatusText(bar, NotePart, "Opening the safe\x85", 20000)) << StatusPartText(bar, NotePart);
    EXPECT_FALSE(NotAnswering(app.main));
    ASSERT_TRUE(Exit(&app));
}

// A header asking for more than the ceiling is refused as a damaged safe,
// at once and with the window answering; Exit follows.
TEST_F(StrongKey, AHeaderAskingForTooMuchIsRefusedAtOnce) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &bytes));
    const uint32_t GiB = 1024 * 1024;  // in KiB
    memcpy(&bytes[20], &GiB, 4);
    ASSERT_TRUE(WriteWholeFileHere(SafePath("alice"), bytes));
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "pw", NULL)) << "safetool refuses it too";
    App* started = NULL;
    HWND login = NULL;
    ASSERT_TRUE(StartRefusedLogIn(&started, &login));
    App& app = *started;
    EXPECT_FALSE(NotAnswering(app.main));
    ASSERT_TRUE(ClickButton(login, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

// A safe with key costs below the program's own is written at them, with a
// new salt, at its next save, and the status bar says so.
TEST_F(StrongKey, ASafeBelowTheFloorIsRaisedAtItsNextSave) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Two, QuickStrongCosts));
    std::string before;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &before));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    const Entry shop = MakeEntry("Shop", "al", "sh0p");
    ASSERT_TRUE(AddHere(app, shop, 3));
    HWND bar = FindStatusBar(app.main);
    EXPECT_TRUE(WaitForStatusText(bar, NotePart, "Strong key raised to 64 MiB and 5 passes", 20000))
        << StatusPartText(bar, NotePart);
    std::string after;
    ASSERT_TRUE(ReadWholeFileHere(SafePath("alice"), &after));
    uint32_t memory = 0, passes = 0;
    memcpy(&memory, &after[20], 4);
    memcpy(&passes, &after[24], 4);
    EXPECT_EQ(65536u, memory);
    EXPECT_EQ(5u, passes);
    EXPECT_NE(before.substr(32, 16), after.substr(32, 16)) << "a new salt";
    EXPECT_TRUE(SameEntries({Two[0], Two[1], shop}, Stored()));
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
    changed[changed.size() / 2] ^= 0x10;
    ASSERT_TRUE(WriteWholeFileHere(SafePath("alice"), changed));
    App* started = NULL;
    HWND login = NULL;
    ASSERT_TRUE(StartRefusedLogIn(&started, &login));
    App& app = *started;
    ASSERT_TRUE(WriteWholeFileHere(SafePath("alice"), bytes));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
