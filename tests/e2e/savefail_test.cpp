// A safe that cannot be written never loses a change without a word: the
// message is shown, the change stays in memory, and nothing is thrown away.
// The saves fail because the temporary folder the program was given does
// not exist yet; creating it lets them succeed again, and the safe file
// itself stays readable all along.
#include "tests/e2e/hushcabinet.h"

namespace {

const std::vector<Entry> ThreeEntries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "alice@mail", "m41l"),
    MakeEntry("Shop", "al", "sh0p"),
};

class SaveFailure : public HushcabinetTest {
protected:
    // Starts with TMP and TEMP naming a folder that is not there.
    ::testing::AssertionResult StartWithoutTempFolder(App* app) {
        tempDir = JoinPath(dir, "tmp");
        environment = "TMP=" + tempDir + '\0' + "TEMP=" + tempDir + '\0' + '\0';
        return Start(app, environment.c_str());
    }
    ::testing::AssertionResult StartLoggedInWithoutTempFolder(App* app) {
        ::testing::AssertionResult ok = StartWithoutTempFolder(app);
        if (!ok) return ok;
        HWND login = WaitForDialog(app->pid, LoginCaption);
        if (!login) return ::testing::AssertionFailure() << "no log-in dialog";
        ok = LogInThroughDialog(*app, login, "alice", "pw");
        if (ok && !WaitForRowCount(*app, 3)) ok = ::testing::AssertionFailure() << "rows missing";
        return ok;
    }
    void LetSavesSucceed() { ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL)); }
    // Logged in to the three entries with saves failing, and the first row
    // deleted: the deletion is kept in memory only.
    void StartWithAnUnsavedDeletion(App* app) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
        ASSERT_TRUE(StartLoggedInWithoutTempFolder(app));
        ASSERT_TRUE(ClickListRow(app->list, 0));
        PostCommand(app->main, CmdDeleteEntries);
        ASSERT_TRUE(AnswerQuestion(*app, app->main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        ASSERT_TRUE(ExpectErrorBox(*app, app->main, ErrorCaption, SaveFailedText));
        ASSERT_TRUE(WaitForRowCount(*app, 2));
    }
    void ExpectStoredUnchanged() {
        std::string now;
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &now));
        EXPECT_TRUE(now == original) << "the safe file changed";
    }

    std::string tempDir, environment, original;
};

TEST_F(SaveFailure, DeleteAndLogOutKeepTheChangeAndTheUser) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedInWithoutTempFolder(&app));

    ASSERT_TRUE(ClickListRow(app.list, 0));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    Snap("save-failed");
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    EXPECT_TRUE(WaitForRowCount(app, 2)) << "the deletion is kept in memory";
    std::vector<Entry> kept = ShownEntries(app);
    ExpectStoredUnchanged();

    // Logging out cannot save either, and the deletion is not yet stored:
    // the question comes, and Enter (No) keeps the user logged in with the
    // list.
    PostCommand(app.main, CmdLogOut);
    EXPECT_TRUE(AnswerQuestionWithEnter(app, app.main, LogOutCaption, LogOutUnsavedText));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(LoggedIn(app));
    EXPECT_TRUE(SameEntries(kept, ShownEntries(app))) << Describe(ShownEntries(app));
    ExpectStoredUnchanged();

    // Once saving works, logging out stores what the list held.
    LetSavesSucceed();
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(SettleWithNoDialog(app));
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(kept, stored)) << Describe(stored);
    EXPECT_EQ(2u, stored.size());
    ASSERT_TRUE(Exit(&app));
}

// Every way out of the program logs out first, as Log Out does: a change
// that a save could not store is saved again, and if that still fails the
// question lets the user stay. Nothing said to be kept is thrown away.
TEST_F(SaveFailure, EveryWayOutSavesAgainOrAsksFirst) {
    enum Way { ExitCommand, CloseBox, AltF4, IconMenuExit, CloseWindow };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{ExitCommand, "File > Exit"},
                {CloseBox, "the close box"},
                {AltF4, "Alt+F4"},
                {IconMenuExit, "Exit in the icon's menu"},
                {CloseWindow, "the taskbar's Close window"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        RemoveDirectoryA(JoinPath(dir, "tmp").c_str());
        App& app = *NewApp();
        ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedDeletion(&app));
        std::vector<Entry> kept = ShownEntries(app);

        auto leave = [&]() -> ::testing::AssertionResult {
            switch (way.way) {
            case ExitCommand: PostCommand(app.main, CmdExit); break;
            case CloseBox:
                if (!ClickTitleBarButton(app.main, HTCLOSE))
                    return ::testing::AssertionFailure() << "no close box";
                break;
            case AltF4:
                if (!BringToForeground(app.main)) return ::testing::AssertionFailure() << "not in front";
                PressKey(VK_F4, VK_MENU);
                break;
            case IconMenuExit: return ChooseFromTrayMenu(app, CmdExit);
            case CloseWindow: PostMessageA(app.main, WM_CLOSE, 0, 0); break;
            }
            return ::testing::AssertionSuccess();
        };
        // Still unsaved: the question; No stays with the list as it was.
        ASSERT_TRUE(leave());
        EXPECT_TRUE(AnswerQuestion(app, app.main, LogOutCaption, LogOutUnsavedText, IDNO));
        EXPECT_TRUE(SettleWithNoDialog(app));
        EXPECT_TRUE(ProcessRunning(&app.process)) << "the program ended after No";
        EXPECT_TRUE(LoggedIn(app));
        EXPECT_TRUE(SameEntries(kept, ShownEntries(app))) << Describe(ShownEntries(app));
        ExpectStoredUnchanged();

        // Once saving works, the same way out stores the change and ends.
        LetSavesSucceed();
        ASSERT_TRUE(leave());
        DWORD code = 99;
        ASSERT_TRUE(WaitForExit(&app.process, &code)) << "the program did not end";
        EXPECT_EQ(0u, code);
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        EXPECT_TRUE(SameEntries(kept, stored)) << Describe(stored);
    }
}

// Yes to the question ends the program, and the change is lost as it said.
TEST_F(SaveFailure, ExitWithYesToTheQuestionLosesOnlyWhatItSaidItWould) {
    App& app = *NewApp();
    ASSERT_NO_FATAL_FAILURE(StartWithAnUnsavedDeletion(&app));
    PostCommand(app.main, CmdExit);
    EXPECT_TRUE(AnswerQuestion(app, app.main, LogOutCaption, LogOutUnsavedText, IDYES));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&app.process, &code));
    EXPECT_EQ(0u, code);
    ExpectStoredUnchanged();
}

TEST_F(SaveFailure, LogOutWithNothingUnsavedLeavesEvenWhenTheSaveFails) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedInWithoutTempFolder(&app));
    // Nothing has changed since the log-in: the safe on disk is whole, so
    // the failed save does not keep the user in.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "no message and no question";
    EXPECT_EQ(0, ListRowCount(app.list));
    ExpectStoredUnchanged();
    ASSERT_TRUE(Exit(&app));
}

TEST_F(SaveFailure, NewMasterPasswordThatCannotBeSavedKeepsTheOldOne) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedInWithoutTempFolder(&app));
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "new", "new"));
    EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, SaveFailedText));
    // The dialog stays open with what was typed; Cancel leaves it.
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ("new", ControlText(dialog, IDC_PASSWORD));
    EXPECT_EQ("new", ControlText(dialog, IDC_CONFIRM));
    ClickButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitForWindowGone(dialog));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "one message only";
    EXPECT_TRUE(LoggedIn(app));
    EXPECT_TRUE(SameEntries(ThreeEntries, ShownEntries(app))) << Describe(ShownEntries(app));
    ExpectStoredUnchanged();
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", NULL)) << "the old password opens the safe";

    // Still under the old password: that is what the next save uses.
    LetSavesSucceed();
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(ThreeEntries, stored)) << Describe(stored);
    EXPECT_EQ(3, DumpSafe(SafePath("alice"), "new", NULL));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(SaveFailure, NewUserWhoseSafeCannotBeWrittenIsNotLoggedIn) {
    App& app = *NewApp();
    ASSERT_TRUE(StartWithoutTempFolder(&app));
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    const std::string carol = "carol";
    ASSERT_TRUE(FillPasswordDialog(dialog, &carol, "pw", "pw"));
    EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, SaveFailedText));
    // Both dialogs stay open with what was typed; nobody is logged in.
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindow(login));
    EXPECT_EQ(carol, ControlText(dialog, IDC_USERNAME));
    EXPECT_FALSE(LoggedIn(app));
    EXPECT_FALSE(FileExists(SafePath("carol")));

    // Once the safe can be written, OK again creates the user.
    LetSavesSucceed();
    ASSERT_TRUE(FillPasswordDialog(dialog, &carol, "pw", "pw"));
    EXPECT_TRUE(WaitForWindowGone(dialog));
    EXPECT_TRUE(WaitForWindowGone(login));
    EXPECT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_EQ(0, DumpSafe(SafePath("carol"), "pw", NULL));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(SaveFailure, ReplacingAUserWhoseNewSafeCannotBeWrittenKeepsTheOldSafe) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartWithoutTempFolder(&app));
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    const std::string alice = "alice";
    ASSERT_TRUE(FillPasswordDialog(dialog, &alice, "new", "new"));
    EXPECT_TRUE(AnswerQuestion(app, dialog, "alice", DeleteUserText, IDYES));
    EXPECT_TRUE(ExpectErrorBox(app, dialog, ErrorCaption, SaveFailedText));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindow(login));
    EXPECT_FALSE(LoggedIn(app));
    ExpectStoredUnchanged();
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored)) << "the old safe is whole";
    EXPECT_TRUE(SameEntries(ThreeEntries, stored)) << Describe(stored);
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(SaveFailure, AddedAndEditedEntriesStayInTheList) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedInWithoutTempFolder(&app));

    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    const Entry added = MakeEntry("Club", "member", "cl4b");
    ASSERT_TRUE(FillEditorAndOk(editor, added));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    EXPECT_TRUE(WaitForRowCount(app, 4));

    ASSERT_TRUE(ClickListRow(app.list, 0));
    Entry before = ShownEntries(app)[0];
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdEditEntry);
    editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    const Entry edited = MakeEntry(before[0] + " (old)", before[1], before[2]);
    ASSERT_TRUE(FillEditorAndOk(editor, edited));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    ExpectStoredUnchanged();

    std::vector<Entry> expected = ThreeEntries;
    expected.push_back(added);
    for (Entry& entry : expected)
        if (entry == before) entry = edited;
    EXPECT_TRUE(SameEntries(expected, ShownEntries(app))) << Describe(ShownEntries(app));
    LetSavesSucceed();
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

// Windows ending the session (log-off or shut-down) gives the program its
// two messages and then ends the process, perhaps at once: whatever an exit
// would keep is kept by then, also a change the last save could not store.
TEST_F(SaveFailure, TheEndOfTheWindowsSessionKeepsTheSettingsAndTheSafe) {
    const Entry added = MakeEntry("Club", "member", "cl4b");
    const struct {
        bool killed;
        LPARAM how;
        const char* name;
    } ways[] = {{true, ENDSESSION_LOGOFF, "log-off, ended at once"},
                {false, 0, "shut-down, left to end by itself"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DeleteSettingsKey();
        RemoveDirectoryA(JoinPath(dir, "tmp").c_str());
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedInWithoutTempFolder(&app));

        // A change that stays in memory only, and settings that differ from
        // the defaults: sorted by Description descending, Reside on Taskbar
        // on, the window moved, a column narrowed.
        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(editor, added));
        ASSERT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
        ASSERT_TRUE(ClickListHeader(app.list, 0));
        ASSERT_TRUE(ClickListHeader(app.list, 0));
        PostCommand(app.main, CmdResideOnTaskbar);
        ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));
        ASSERT_TRUE(SetWindowPos(app.main, NULL, 70, 60, 520, 380, SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_TRUE(WaitFor([&] { return WindowRect(app.main).left == 70; }));
        ASSERT_TRUE(SetListColumnWidth(app.list, 1, 77));
        ASSERT_TRUE(SettleWithNoDialog(app));
        LetSavesSucceed();

        // A session end that is called off changes nothing.
        LRESULT answer = 0;
        ASSERT_TRUE(SendWithTimeout(app.main, WM_QUERYENDSESSION, 0, way.how, &answer));
        EXPECT_TRUE(answer) << "the program refused the end of the session";
        ASSERT_TRUE(SendWithTimeout(app.main, WM_ENDSESSION, FALSE, way.how, NULL));
        ASSERT_TRUE(SettleWithNoDialog(app));
        EXPECT_TRUE(LoggedIn(app));
        EXPECT_TRUE(ProcessRunning(&app.process));

        ASSERT_TRUE(SendWithTimeout(app.main, WM_QUERYENDSESSION, 0, way.how, &answer));
        EXPECT_TRUE(answer);
        ASSERT_TRUE(SendWithTimeout(app.main, WM_ENDSESSION, TRUE, way.how, NULL));
        if (way.killed) {
            StopProcess(&app.process);
        } else {
            DWORD code = 99;
            ASSERT_TRUE(WaitForExit(&app.process, &code)) << "the program did not end";
            EXPECT_EQ(0u, code);
        }

        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        std::vector<Entry> expected = ThreeEntries;
        expected.push_back(added);
        EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
        const struct {
            const char* name;
            int32_t value;
        } numbers[] = {{"Last_Sort", 1},           {"Store_On_Taskbar_Only", 1},
                       {"Main_Window_Dim_x", 70},  {"Main_Window_Dim_y", 60},
                       {"Main_Window_Dim_dx", 520}, {"Main_Window_Dim_dy", 380},
                       {"Main_Listview_Dim_col1", 77}};
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
            std::string name;
            EXPECT_TRUE(ReadSettingString(hive, "Last_Username", &name));
            EXPECT_EQ("alice", name);
            for (const auto& number : numbers) {
                int32_t value = -1;
                EXPECT_TRUE(ReadSettingNumber(hive, number.name, &value)) << number.name;
                EXPECT_EQ(number.value, value) << number.name;
            }
        }
    }
}

}  // namespace
