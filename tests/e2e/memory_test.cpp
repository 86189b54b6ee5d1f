// After a log-out, no master password and no entry password is left in the
// program's memory, as 8-bit text or as UTF-16, in one piece or in pieces,
// whatever the user did while logged in. The memory is read from outside
// (tests/e2e/driver_memory.h). Each path first shows that the same scan
// finds the secrets while they are on screen, so that the check can fail.
//
// The test never reads a secret back out of the program (no cell or edit
// text): the copies such a read makes in the program would be the test's
// own. It types what a person types, and waits on lengths and states.
#include <string.h>

#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "tests/e2e/driver_memory.h"
#include "tests/e2e/hushcabinet.h"
#include "tests/e2e/signin.h"

namespace {

// Random texts: no run of eight of their characters occurs by chance.
const char Master[] = "Mq7#Vx!K2wZ8@cN4$rT6%jB1^hY5&pD3*fL9(gS0";
const char NewMaster[] = "Nm8*Fr2jLk5!Op9#Iu3@Yt7$Re1%Wq6^Za4&Sx0";
const char Typed[] = "Ep6&Ed5vWx1!Qa9#Zs4@Xd8$Cf3%Vg7^Bh2&Nj6";
const char Elsewhere[] = "Ep8(Cl4xTy3!Ub7#Ik2@Ol6$Pv9%Am5^Sn1&Dw0";
const char NewUser[] = "carol";
const char NewUserPassword[] = "Cu2@Nw7!Lp4#Xe9$Rb1%Tq6^Md3&Ks8*Vh5(Gz0";
const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "Ep4$Bk9zRq2#Wm7!Xn3@Vc8%Tb5^Ys1&Ua6*Ho0"),
    MakeEntry("Mail", "al", "Ep5%Ml3yQz8!Kd2#Jf7@Gh4$Nw9^Pr6&Ls1*Ct0"),
};

const char ShortMinute[] = "HUSHCABINET_TEST_MINUTE_MS=2000\0";
const UINT SessionChangeMessage = 0x02B1;   // WM_WTSSESSION_CHANGE
const WPARAM SessionLock = 7;

enum LogOutWay { ByCommand, WhenIdle, WhenLocked };

std::vector<std::string> EntryPasswords() {
    std::vector<std::string> passwords;
    for (const Entry& entry : Entries) passwords.push_back(entry[2]);
    return passwords;
}

// What a log-in to alice's safe brings into the program.
std::vector<std::string> LogInSecrets() {
    std::vector<std::string> secrets = EntryPasswords();
    secrets.push_back(Master);
    return secrets;
}

LRESULT TextLength(HWND window) {
    LRESULT length = -1;
    return SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length) ? length : -1;
}

// Types into an edit, focused first, and waits by its length only.
::testing::AssertionResult TypeUnread(HWND dialog, int control, const std::string& text,
                                      bool replacing = false) {
    HWND edit = GetDlgItem(dialog, control);
    if (!BringToForeground(GetAncestor(dialog, GA_ROOT)) || !FocusControl(dialog, control))
        return ::testing::AssertionFailure() << "no focus in control " << control;
    if (replacing) SendWithTimeout(edit, EM_SETSEL, 0, -1, NULL);
    LRESULT before = replacing ? 0 : TextLength(edit);
    TypeText(text);
    if (!WaitFor([&] { return TextLength(edit) == before + (LRESULT)text.size(); }))
        return ::testing::AssertionFailure() << "the text did not arrive in control " << control;
    return ::testing::AssertionSuccess();
}

class Memory : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), Master, Entries));
        ASSERT_TRUE(EmptyTheClipboard());
    }
    void TearDown() override {
        HushcabinetTest::TearDown();
        EmptyTheClipboard();
    }

    // Every secret is found whole at least once, in one form or the other.
    void ExpectOnScreen(const std::vector<std::string>& secrets, const char* when) {
        MemoryScan scan = ScanProcessMemory(linuxPid, secrets);
        ASSERT_TRUE(scan.read) << "the program's memory could not be read";
        for (const std::string& secret : secrets)
            EXPECT_GT(scan.Whole(secret, false) + scan.Whole(secret, true), 0)
                << "\"" << secret << "\" is not found " << when << "; found:\n" << scan.Describe();
        lastScan = scan;
    }
    void ExpectNothingLeft(const std::vector<std::string>& secrets, const char* after) {
        MemoryScan scan = ScanProcessMemory(linuxPid, secrets);
        ASSERT_TRUE(scan.read) << "the program's memory could not be read";
        EXPECT_TRUE(scan.hits.empty()) << "left " << after << ":\n" << scan.Describe();
    }

    // Starts and logs in by typing the master password into the greeting
    // log-in dialog, found there while it is typed.
    void StartAndLogIn(App* app, const char* extraEnv = NULL) {
        HWND login = NULL;
        ASSERT_TRUE(StartToLogin(app, &login, extraEnv));
        linuxPid = LinuxPidOfProgram(exePath);
        ASSERT_NE(0u, linuxPid) << "no Linux process for " << exePath;
        ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
        ASSERT_TRUE(TypeUnread(login, IDC_PASSWORD, Master));
        ExpectOnScreen({Master}, "in the log-in dialog");
        ClickButton(login, IDOK);
        ASSERT_TRUE(WaitForWindowGone(login));
        ASSERT_TRUE(WaitForLoggedIn(*app, true));
        ASSERT_TRUE(WaitForRowCount(*app, (int)Entries.size()));
    }

    void LogOut(const App& app, LogOutWay way) {
        switch (way) {
        case ByCommand: PostCommand(app.main, CmdLogOut); break;
        case WhenIdle: break;   // the minute runs out by itself
        case WhenLocked: PostMessageA(app.main, SessionChangeMessage, SessionLock, 0); break;
        }
        ASSERT_TRUE(WaitForLoggedIn(app, false));
        if (way != ByCommand) {
            HWND login = WaitForDialog(app.pid, LoginCaption);
            ASSERT_TRUE(login) << "no greeting after the log-out";
            ClickButton(login, IDCANCEL);
            ASSERT_TRUE(WaitForWindowGone(login));
        }
        ASSERT_TRUE(SettleWithNoDialog(app));
    }

    // Find, typed into as a person does, selects the row of description.
    void FindSelecting(const App& app, const char* text, const std::string& description) {
        PostCommand(app.main, CmdFind);
        HWND find = WaitForDialog(app.pid, FindCaption);
        ASSERT_TRUE(find);
        ASSERT_TRUE(TypeUnread(find, IDC_FINDTEXT, text));
        ClickButton(find, IDOK);
        ASSERT_TRUE(WaitForWindowGone(find));
        ASSERT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app.list) == RowOf(app, description); }));
    }

    int RowOf(const App& app, const std::string& description) {
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (ListCellText(app.list, row, 0) == description) return row;
        return -1;
    }

    DWORD linuxPid = 0;
    MemoryScan lastScan;
};

// Every password shown in the list; then each way of logging out.
TEST_F(Memory, ShownPasswordsAreGoneAfterEveryWayOfLoggingOut) {
    const struct {
        LogOutWay way;
        const char* name;
    } ways[] = {{ByCommand, "Log Out"}, {WhenIdle, "idle log-out"}, {WhenLocked, "lock"}};
    std::vector<std::string> secrets = LogInSecrets();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DeleteSettingsKey();
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", way.way == WhenIdle ? 1 : 0));
        App& app = *NewApp();
        StartAndLogIn(&app, ShortMinute);
        PostCommand(app.main, CmdSelectAll);
        ASSERT_TRUE(WaitFor([&] { return ListSelectedCount(app.list) == (int)Entries.size(); }));
        ExpectOnScreen(secrets, "with every row selected");
        // Both forms are seen: the entries as 8-bit text, the cells as UTF-16.
        for (const std::string& password : EntryPasswords()) {
            EXPECT_GT(lastScan.Whole(password, false), 0) << password << " as 8-bit text";
            EXPECT_GT(lastScan.Whole(password, true), 0) << password << " as UTF-16";
        }
        LogOut(app, way.way);
        ExpectNothingLeft(secrets, way.name);
        ASSERT_TRUE(Exit(&app));
    }
}

// An entry edited (its password shown in the editor and typed over) and
// one added with Generate, whose password is learnt from the clipboard
// (which holds it outside the program) after Copy Password.
TEST_F(Memory, TheEditorAndGenerateLeaveNothing) {
    App& app = *NewApp();
    StartAndLogIn(&app);
    std::vector<std::string> secrets = LogInSecrets();

    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    ExpectOnScreen({Entries[0][2]}, "in the editor");
    ASSERT_TRUE(TypeUnread(editor, IDC_PASSWORD, Typed, true));
    ExpectOnScreen({Typed}, "typed in the editor");
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    secrets.push_back(Typed);

    PostCommand(app.main, CmdAddEntry);
    editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeUnread(editor, IDC_DESCRIPTION, "Shop"));
    HWND password = GetDlgItem(editor, IDC_PASSWORD);
    ClickButton(editor, IDC_GENERATE);
    ASSERT_TRUE(WaitFor([&] { return TextLength(password) == 20; })) << "nothing generated";
    ClickButton(editor, IDC_GENERATE);   // a second one over the first
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    int shop = RowOf(app, "Shop");
    ASSERT_NE(-1, shop);
    ASSERT_TRUE(ClickListRow(app.list, shop));
    PostCommand(app.main, CmdCopyPassword);
    std::string generated;
    ASSERT_TRUE(WaitFor([&] {
        ClipboardContents contents;
        generated = ReadClipboard(&contents) ? contents.Text() : "";
        return generated.size() == 20;
    })) << "the generated password did not reach the clipboard";
    ExpectOnScreen({generated}, "once stored");
    secrets.push_back(generated);

    LogOut(app, ByCommand);
    EXPECT_TRUE(ClipboardEmpty()) << "the copy is left on the clipboard";
    ExpectNothingLeft(secrets, "after Log Out");
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Memory, CopiesAndFindLeaveNothing) {
    App& app = *NewApp();
    StartAndLogIn(&app);
    std::vector<std::string> secrets = LogInSecrets();
    // Copy User Name, then Copy Password of another row.
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('B', VK_CONTROL);
    ASSERT_TRUE(WaitFor([] {
        ClipboardContents contents;
        return ReadClipboard(&contents) && contents.Text() == "alice01";
    }));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    PressKey('C', VK_CONTROL);
    ASSERT_TRUE(WaitFor([] {
        ClipboardContents contents;
        return ReadClipboard(&contents) && contents.Text() == Entries[1][2];
    }));
    // Find selects the row it finds, showing its password.
    FindSelecting(app, "bank", "Bank");
    ExpectOnScreen(secrets, "after the copies and Find");
    LogOut(app, ByCommand);
    EXPECT_TRUE(ClipboardEmpty()) << "the copy is left on the clipboard";
    ExpectNothingLeft(secrets, "after Log Out");
    ASSERT_TRUE(Exit(&app));
}

// A strong safe's notes are as secret as its passwords: shown in the
// editor and looked through by Find, none of them is left after Log Out.
TEST_F(Memory, NotesOfAStrongSafeLeaveNothing) {
    const char noteLine[] = "Nt7!Rc2#Qv9@Lm4$Kx8%Jw3^Hz6&Gy1*Fp5(Ds0";
    const char noteCode[] = "Nt2(Xb8*Zc4&Vn6^Mq1%Ls9$Kd3#Jf7@Hg5!Gw0";
    ASSERT_TRUE(DeleteFileA(SafePath("alice").c_str()));
    std::vector<Entry> strong = Entries;
    for (Entry& entry : strong) {
        entry.push_back("https://example.com/");
        entry.push_back(std::string(noteLine) + "\\n" + noteCode);
    }
    strong[1].back() = "nothing secret";
    ASSERT_TRUE(CreateSafe(SafePath("alice"), Master, strong, QuickStrongCosts));
    App& app = *NewApp();
    StartAndLogIn(&app);
    std::vector<std::string> secrets = LogInSecrets();
    secrets.push_back(noteLine);
    secrets.push_back(noteCode);

    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    ExpectOnScreen({noteLine, noteCode}, "in the editor's notes");
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    // Find reads every entry's notes.
    FindSelecting(app, "secret", "Mail");
    LogOut(app, ByCommand);
    ExpectNothingLeft(secrets, "after Log Out");
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Memory, ANewMasterPasswordLeavesNothing) {
    App& app = *NewApp();
    StartAndLogIn(&app);
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(TypeUnread(dialog, IDC_PASSWORD, NewMaster));
    ASSERT_TRUE(TypeUnread(dialog, IDC_CONFIRM, NewMaster));
    ExpectOnScreen({NewMaster}, "in the Set Password dialog");
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(WaitForRowCount(app, (int)Entries.size()));
    LogOut(app, ByCommand);
    std::vector<std::string> secrets = LogInSecrets();
    secrets.push_back(NewMaster);
    ExpectNothingLeft(secrets, "after Log Out");
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), NewMaster, NULL)) << "the new password is not the one";
    ASSERT_TRUE(Exit(&app));
}

// An entry another program added, which the list shows, typed into a
// sign-in window from the list, then deleted, the deletion undone and the
// entry deleted again, so that what Undo keeps holds it at the log-out.
TEST_F(Memory, AnUpdateFromElsewhereTypingAndUndoLeaveNothing) {
    // Started first, so that the program's window lies above it: under Wine
    // with no window manager, a window brought to the front from another
    // process is not raised, and typing from the list goes to the window
    // below the program's.
    SignIn window;
    struct StopAtEnd {
        Process* process;
        ~StopAtEnd() { StopProcess(process); }
    } stop = {&window.process};
    ASSERT_TRUE(StartSignIn(&window, dir, "Club - Sign In"));
    App& app = *NewApp();
    StartAndLogIn(&app);
    std::vector<Entry> three = Entries;
    three.push_back(MakeEntry("Club", "member7", Elsewhere));
    ASSERT_TRUE(CreateSafe(SafePath("alice"), Master, three));
    ASSERT_TRUE(WaitForRowCount(app, 3)) << "the update from elsewhere is not shown";

    ASSERT_TRUE(WorkInSignIn(window));
    ASSERT_TRUE(BringToForeground(app.main));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Club")));
    ASSERT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdTypeLogin); }));
    PressKey('V', VK_CONTROL);
    SignInRecord record;
    bool typed = WaitForSignIn(window, &record, [](const SignInRecord& r) { return r.oks == 1; });
    HWND message = typed ? NULL : FindDialog(app.pid, ErrorCaption);
    StopProcess(&window.process);
    ASSERT_TRUE(typed) << "nothing was typed into the sign-in window"
                       << (message ? ": " + ReadMessageBox(message).text : std::string());
    EXPECT_EQ(Elsewhere, record.okPassword);

    // Deleted, undone and deleted again: what Undo keeps holds the entry.
    ASSERT_TRUE(RestoreMain(app));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Club")));
    PostCommand(app.main, CmdDeleteEntries);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdUndo); }));
    PostCommand(app.main, CmdUndo);
    ASSERT_TRUE(WaitForRowCount(app, 3)) << "Undo did not bring the entry back";

    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Club")));
    PostCommand(app.main, CmdDeleteEntries);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 2));

    std::vector<std::string> secrets = LogInSecrets();
    secrets.push_back(Elsewhere);
    ExpectOnScreen(secrets, "after the update, typing and Undo");
    LogOut(app, ByCommand);
    ExpectNothingLeft(secrets, "after Log Out");
    ASSERT_TRUE(Exit(&app));
}

// The log-in dialog's new user: a name and a password typed twice.
TEST_F(Memory, ANewUserLeavesNothing) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    linuxPid = LinuxPidOfProgram(exePath);
    ASSERT_NE(0u, linuxPid);
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(SetControlText(dialog, IDC_USERNAME, NewUser));
    ASSERT_TRUE(TypeUnread(dialog, IDC_PASSWORD, NewUserPassword));
    ASSERT_TRUE(TypeUnread(dialog, IDC_CONFIRM, NewUserPassword));
    ExpectOnScreen({NewUserPassword}, "in the new-user dialog");
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    LogOut(app, ByCommand);
    ExpectNothingLeft({NewUserPassword}, "after Log Out");
    EXPECT_EQ(0, DumpSafe(SafePath(NewUser), NewUserPassword, NULL));
    ASSERT_TRUE(Exit(&app));
}

// A strong safe: the key derived at log-in is kept for the saves of the
// log-in (it is found in memory then) and wiped at log-out. The key is
// derived here from the safe's own header, with the same library.
TEST_F(Memory, TheStrongKeyDerivedAtLogInIsGoneAfterLogOut) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), Master, Entries, QuickStrongCosts));
    std::string file;
    {
        HANDLE h = CreateFileA(SafePath("alice").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(h, buffer, sizeof buffer, &n, NULL) && n > 0) file.append(buffer, n);
        CloseHandle(h);
    }
    ASSERT_GE(file.size(), (size_t)StrongOverhead);
    auto u32 = [&](size_t at) {
        return (uint32_t)(uint8_t)file[at] | (uint32_t)(uint8_t)file[at + 1] << 8 |
               (uint32_t)(uint8_t)file[at + 2] << 16 | (uint32_t)(uint8_t)file[at + 3] << 24;
    };
    StrongKeyParams params;
    params.memoryKiB = u32(20);
    params.passes = u32(24);
    params.lanes = u32(28);
    memcpy(params.salt, file.data() + 32, StrongSaltSize);
    uint8_t key[StrongKeySize];
    ASSERT_TRUE(DeriveStrongKeyAfresh(Master, params, key));
    const std::string derived((const char*)key, sizeof key);

    App& app = *NewApp();
    StartAndLogIn(&app);
    ASSERT_TRUE(app.main);
    // An entry added is saved with the kept key.
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeUnread(editor, IDC_DESCRIPTION, "Shop"));
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    MemoryScan scan = ScanProcessMemory(linuxPid, {derived});
    ASSERT_TRUE(scan.read);
    EXPECT_GT(scan.Whole(derived, false), 0) << "the kept key is not found while logged in";
    LogOut(app, ByCommand);
    ASSERT_TRUE(IsStrongSafe(SafePath("alice")));
    std::vector<std::string> secrets = LogInSecrets();
    secrets.push_back(derived);
    ExpectNothingLeft(secrets, "after logging out of a strong safe");
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
