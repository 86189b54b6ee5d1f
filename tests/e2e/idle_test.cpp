// Left alone, the program logs out: after "Idle_Minutes" without input,
// and when the workstation is locked; never under an open dialog, and
// the log-in dialog greets the user again once the window is seen. Also the
// File menu's "Log Out When Idle" and the notification icon's menu. A
// minute is shortened through the program's test variable.
#include <algorithm>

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
const char LockedText[] =
    "The safe could not be saved, so the changes since it was last saved are kept in memory "
    "while the save is tried again.\r\nLog in again to see them.";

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

    // Logged in as alice with saves failing (the temporary folder is not
    // there) and the first row deleted: the deletion is kept in memory only.
    void StartWithAnUnsavedDeletion(int32_t idleMinutes) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
        tempDir = JoinPath(dir, "tmp");
        RemoveDirectoryA(tempDir.c_str());
        environment = std::string(ShortMinute) + '\0' + "TMP=" + tempDir + '\0' + "TEMP=" + tempDir + '\0' + '\0';
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", idleMinutes));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, environment.c_str()));
        Entry deleted = ShownEntries(app)[0];
        expected = Entries;
        expected.erase(std::find(expected.begin(), expected.end(), deleted));
        ASSERT_TRUE(ClickListRow(app.list, 0));
        PostCommand(app.main, CmdDeleteEntries);
        ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
        ASSERT_TRUE(WaitForRowCount(app, 1));
    }
    // The lock's message, once, with the list already off the screen and
    // nobody logged in; answered.
    void ExpectLockedAndTold(const App& app) {
        HWND box = WaitForMessageBox(app.pid, ErrorCaption, 3 * MinuteMs);
        ASSERT_TRUE(box) << "no message";
        EXPECT_EQ(LockedText, ReadMessageBox(box).text);
        EXPECT_EQ(0, ListRowCount(app.list)) << "the list is on the screen";
        EXPECT_FALSE(LoggedIn(app));
        EXPECT_FALSE(MenuItemGrayed(app.main, CmdLogOut)) << "a log-out by hand is offered";
        EXPECT_TRUE(SafeUnchanged());
        EXPECT_FALSE(WaitFor([&] { return ErrorBoxes(app) > 1; }, 2 * MinuteMs)) << "shown twice";
        ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    }
    void StartLockedWithAnUnsavedDeletion() {
        ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedDeletion(1));
        ASSERT_NO_FATAL_FAILURE(ExpectLockedAndTold(apps.back()));
    }
    bool SafeUnchanged() {
        std::string now;
        return ReadWholeFile(SafePath("alice"), &now) && now == original;
    }
    int ErrorBoxes(const App& app) {
        int count = 0;
        for (HWND dialog : DialogsOf(app.pid))
            if (IsWindowVisible(dialog) && WindowText(dialog) == ErrorCaption) ++count;
        return count;
    }

    std::string tempDir, environment, original;
    std::vector<Entry> expected;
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

bool EveryPasswordMasked(const App& app) {
    for (int row = 0; row < ListRowCount(app.list); ++row)
        if (ListCellText(app.list, row, 2) != PasswordMask) return false;
    return true;
}

bool NoPasswordMasked(const App& app) {
    for (int row = 0; row < ListRowCount(app.list); ++row)
        if (ListCellText(app.list, row, 2) == PasswordMask) return false;
    return ListRowCount(app.list) > 0;
}

// A dialog that holds what was typed makes the log-out wait until it is
// closed, and meanwhile no password shows in the list, selected or not.
TEST_F(Unattended, ADialogHoldingTypedTextMakesTheLogOutWaitWithThePasswordsMasked) {
    enum Open { Editor, SetPassword };
    for (Open open : {Editor, SetPassword}) {
        SCOPED_TRACE(open == Editor ? "entry editor" : "set password");
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        App& app = *NewApp();
        ASSERT_TRUE(StartAlice(&app, 1));
        PostCommand(app.main, CmdSelectAll);
        ASSERT_TRUE(WaitFor([&] { return NoPasswordMasked(app); })) << "the passwords do not show";
        HWND dialog = NULL;
        if (open == Editor) {
            PostCommand(app.main, CmdAddEntry);
            dialog = WaitForEditor(app, true);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(SetControlText(dialog, IDC_DESCRIPTION, "Shop"));
            ASSERT_TRUE(SetControlText(dialog, IDC_USERNAME, "al"));
            ASSERT_TRUE(SetControlText(dialog, IDC_PASSWORD, "sh0p"));
        } else {
            PostCommand(app.main, CmdSetPassword);
            dialog = WaitForDialog(app.pid, SetPasswordCaption);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(SetControlText(dialog, IDC_PASSWORD, "new"));
            ASSERT_TRUE(SetControlText(dialog, IDC_CONFIRM, "new"));
        }
        EXPECT_TRUE(WaitFor([&] { return EveryPasswordMasked(app); }, 3 * MinuteMs))
            << "passwords shown while the log-out waits";
        // Two more idle periods pass with the dialog open.
        EXPECT_FALSE(WaitFor([&] { return !LoggedIn(app); }, 2 * MinuteMs))
            << "logged out under an open dialog";
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(2, ListSelectedCount(app.list)) << "the selection is kept";
        EXPECT_TRUE(EveryPasswordMasked(app));
        Snap("waiting");
        ClickButton(dialog, open == Editor ? IDOK : IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(dialog));
        ExpectLoggedOutAndGreeted(app);
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        std::vector<Entry> expected = Entries;
        if (open == Editor) expected.push_back(MakeEntry("Shop", "al", "sh0p"));
        EXPECT_TRUE(SameEntries(expected, stored)) << "what was typed is kept: " << Describe(stored);
        ASSERT_TRUE(Exit(&app));
    }
}

// Dialogs and messages that hold nothing typed are closed for the log-out,
// a question as No, and the log-out goes on.
TEST_F(Unattended, DialogsHoldingNothingTypedAreClosedForTheLogOut) {
    enum Open { About, Find, CannotFind, SaveError, DeleteQuestion };
    const struct {
        Open open;
        bool lock;
        const char* name;
    } cases[] = {{About, false, "About box"},      {About, true, "About box, locked"},
                 {Find, false, "Find"},            {CannotFind, false, "Cannot find"},
                 {SaveError, false, "save error"}, {DeleteQuestion, false, "delete question"},
                 {DeleteQuestion, true, "delete question, locked"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
        std::string tempDir = JoinPath(dir, "tmp");
        RemoveDirectoryA(tempDir.c_str());
        std::string environment = std::string(ShortMinute) + '\0';
        if (c.open == SaveError) environment += "TMP=" + tempDir + '\0' + "TEMP=" + tempDir + '\0';
        environment += '\0';
        DeleteSettingsKey();
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Idle_Minutes", c.lock ? 0 : 1));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2, environment.c_str()));
        ASSERT_TRUE(ClickListRow(app.list, 0));
        std::vector<Entry> expected = Entries;
        HWND window = NULL, under = NULL;
        switch (c.open) {
        case About:
            PostCommand(app.main, CmdAbout);
            window = WaitForDialog(app.pid, AboutCaption);
            break;
        case Find:
        case CannotFind:
            PostCommand(app.main, CmdFind);
            window = WaitForDialog(app.pid, FindCaption);
            if (c.open == Find || !window) break;
            ASSERT_TRUE(SetControlText(window, IDC_FINDTEXT, "nowhere"));
            ClickButton(window, IDOK);
            under = window;
            window = WaitForMessageBox(app.pid, FindCaption);
            break;
        case SaveError: {
            // A deletion that could not be saved; by the log-out, saving works.
            int row = 0;
            expected.erase(std::find(expected.begin(), expected.end(), ShownEntries(app)[row]));
            ASSERT_TRUE(ClickListRow(app.list, row));
            PostCommand(app.main, CmdDeleteEntries);
            ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
            window = WaitForMessageBox(app.pid, ErrorCaption);
            ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL));
            break;
        }
        case DeleteQuestion:
            PostCommand(app.main, CmdDeleteEntries);
            window = WaitForMessageBox(app.pid, DeleteEntriesCaption);
            break;
        }
        ASSERT_TRUE(window) << "it did not open";
        if (c.lock) PostMessageA(app.main, SessionChangeMessage, SessionLock, 0);
        EXPECT_TRUE(WaitForWindowGone(window, 4 * MinuteMs)) << "not closed for the log-out";
        if (under) {
            EXPECT_TRUE(WaitForWindowGone(under)) << "the dialog under it stayed";
        }
        ExpectLoggedOutAndGreeted(app);
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
        ASSERT_TRUE(Exit(&app));
    }
}

// An unattended log-out that cannot save locks all the same: the list
// leaves the screen, the failure is told once (not once per idle period),
// and the log-in dialog, for the same user alone, waits. The right master
// password brings the list back with the change, which a log-out saves once
// the safe can be written.
TEST_F(Unattended, AFailedLogOutLocksAndTheMasterPasswordBringsTheChangeBack) {
    ASSERT_NO_FATAL_FAILURE(StartLockedWithAnUnsavedDeletion());
    App& app = apps.back();
    HWND login = WaitForDialog(app.pid, LoginCaption, 3 * MinuteMs);
    ASSERT_TRUE(login) << "not greeted after the message";
    EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
    EXPECT_FALSE(ControlEnabled(login, IDC_USERNAME)) << "another user could log in";
    EXPECT_FALSE(ControlEnabled(login, IDC_NEWUSER));
    EXPECT_EQ(0, ListRowCount(app.list));
    Snap("locked");
    EXPECT_FALSE(WaitFor([&] { return ErrorBoxes(app) > 0; }, 2 * MinuteMs)) << "told again";

    // A wrong password opens nothing; the right one brings the change back.
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "wrong"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    EXPECT_TRUE(ExpectErrorBox(app, login, ErrorCaption, WrongPasswordText));
    EXPECT_EQ(0, ListRowCount(app.list));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(WaitForRowCount(app, 1));
    EXPECT_TRUE(SameEntries(expected, ShownEntries(app))) << Describe(ShownEntries(app));
    EXPECT_TRUE(SafeUnchanged());

    ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdLogOut)) << "still locked";
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

// While locked the save is tried again: once it goes through, the lock is
// an ordinary log-out, and the log-in reads the change from the safe.
TEST_F(Unattended, ALockedChangeIsSavedOnceTheSafeCanBeWritten) {
    ASSERT_NO_FATAL_FAILURE(StartLockedWithAnUnsavedDeletion());
    App& app = apps.back();
    HWND login = WaitForDialog(app.pid, LoginCaption, 3 * MinuteMs);
    ASSERT_TRUE(login);
    ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL));
    ASSERT_TRUE(WaitFor([&] { return !SafeUnchanged(); }, 20000)) << "never saved";
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    EXPECT_TRUE(WaitFor([&] { return MenuItemGrayed(app.main, CmdLogOut); })) << "still locked";
    EXPECT_TRUE(IsWindow(login));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(WaitForRowCount(app, 1));
    EXPECT_TRUE(SameEntries(expected, ShownEntries(app))) << Describe(ShownEntries(app));
    ASSERT_TRUE(Exit(&app));
}

// A log-out by hand while locked, and Exit, ask before the change is lost,
// as they do while logged in.
TEST_F(Unattended, LeavingALockByHandAsksBeforeTheChangeIsLost) {
    ASSERT_NO_FATAL_FAILURE(StartLockedWithAnUnsavedDeletion());
    App& app = apps.back();
    HWND login = WaitForDialog(app.pid, LoginCaption, 3 * MinuteMs);
    ASSERT_TRUE(login);
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    PostCommand(app.main, CmdExit);
    EXPECT_TRUE(AnswerQuestion(app, app.main, LogOutCaption, LogOutUnsavedText, IDNO));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ProcessRunning(&app.process));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdLogOut)) << "the lock was given up";
    PostCommand(app.main, CmdLogOut);
    EXPECT_TRUE(AnswerQuestion(app, app.main, LogOutCaption, LogOutUnsavedText, IDYES));
    EXPECT_TRUE(WaitFor([&] { return MenuItemGrayed(app.main, CmdLogOut); }));
    EXPECT_TRUE(SafeUnchanged());
    // Given up: the log-in reads the safe as it was.
    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    EXPECT_TRUE(ControlEnabled(login, IDC_USERNAME));
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(WaitForRowCount(app, 2));
    ASSERT_TRUE(Exit(&app));
}

// Every unattended log-out locks when it cannot save: idle, the workstation
// lock, sleep, and hiding with "Log Out When Hidden".
TEST_F(Unattended, EveryUnattendedLogOutLocksWhenItCannotSave) {
    enum Way { Idle, WorkstationLock, Sleep, Hide };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{Idle, "idle"}, {WorkstationLock, "workstation lock"}, {Sleep, "sleep"}, {Hide, "hidden"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DeleteSettingsKey();
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Logout_On_Hide", way.way == Hide ? 1 : 0));
        ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedDeletion(way.way == Idle ? 1 : 0));
        App& app = apps.back();
        switch (way.way) {
        case Idle: break;
        case WorkstationLock: PostSessionChange(app, SessionLock); break;
        case Sleep: PostMessageA(app.main, WM_POWERBROADCAST, PBT_APMSUSPEND, 0); break;
        case Hide:
            // Told once the window is back: a hidden window's windows are hidden.
            ASSERT_TRUE(MinimizeMain(app));
            ASSERT_TRUE(WaitFor([&] { return ListRowCount(app.list) == 0; }, 3 * MinuteMs));
            // Under the lock's message the window is disabled: back through the icon.
            PostMessageA(app.main, TrayMessage, TrayIconId, WM_LBUTTONDBLCLK);
            ASSERT_TRUE(WaitFor([&] { return IsShown(app.main) && !IsMinimized(app.main); }));
            break;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectLockedAndTold(app));
        HWND login = WaitForDialog(app.pid, LoginCaption);
        ASSERT_TRUE(login);
        ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
        EXPECT_TRUE(SameEntries(expected, ShownEntries(app))) << Describe(ShownEntries(app));
        ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL));
        ASSERT_TRUE(Exit(&app));
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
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
    std::string expected = std::string("[&Restore][Log O&ut") + (logOutGrayed ? " grayed]" : "]") + "[E&xit]";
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
