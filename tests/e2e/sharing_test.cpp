// On one desk: a save while another program holds the safe, a log-in and a
// new user while it does, the lock beside the safe (read-only, held,
// deleted), the row menu while the list is reloaded, another master password
// set elsewhere, Undo and Redo of each kind of change with the safe read
// back, the earlier versions kept beside the safe (with their permissions,
// and with the newest held), and a safe with entries a log-in or a look
// cannot show.
#include "safe/safefile.h"
#include "safe/stringlist.h"
#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/hushcabinet.h"

namespace {

const Entry Bank = MakeEntry("Bank", "alice01", "b4nk!");
const Entry Mail = MakeEntry("Mail", "alice@mail", "m41l");
const Entry Shop = MakeEntry("Shop", "al", "sh0p");
const Entry Club = MakeEntry("Club", "member", "cl4b");
const std::vector<Entry> Three = {Bank, Mail, Shop};

enum { UpdatePart = 4 };  // the status bar's last part, after the key's

std::string LastStatusPart(const App& app) {
    return StatusPartText(FindStatusBar(app.main), UpdatePart);
}

bool WaitForLastStatusPart(const App& app, const std::string& text, int timeoutMs = DefaultTimeoutMs) {
    return WaitFor([&] { return LastStatusPart(app) == text; }, timeoutMs);
}

int RowOf(const App& app, const std::string& description) {
    std::vector<Row> rows = ListRows(app.list, 1);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] == description) return (int)i;
    return -1;
}

class Sharing : public HushcabinetTest {
protected:
    std::vector<Entry> Stored(const char* password = "pw") {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), password, &stored));
        return stored;
    }
    ::testing::AssertionResult Add(const App& app, const Entry& entry) {
        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true);
        if (!editor) return ::testing::AssertionFailure() << "no editor";
        return FillEditorAndOk(editor, entry);
    }
};

// ---- Another program holding the safe ------------------------------------------

TEST_F(Sharing, ASaveWaitsWhileAnotherProgramHoldsTheSafeForAMomentAndTheWindowAnswers) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    ASSERT_TRUE(Add(app, Club));
    // The save keeps trying instead of failing at once, and says so while
    // the window goes on answering.
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000)) << DescribeStatus(FindStatusBar(app.main));
    EXPECT_FALSE(NotAnswering(app.main));
    hold.Release();
    EXPECT_TRUE(WaitForLastStatusPart(app, ""));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "no message: the save went through";
    EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, Stored()));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
}

TEST_F(Sharing, ASafeHeldForLongerFailsToSaveAndIsSavedByALaterLook) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    // After ten seconds of trying, the failure; the change waits, counted.
    ASSERT_TRUE(WaitForMessageBox(app.pid, ErrorCaption, 30000));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    EXPECT_TRUE(WaitForLastStatusPart(app, "1 change not saved")) << DescribeStatus(FindStatusBar(app.main));
    EXPECT_TRUE(WaitForRowCount(app, 4)) << "the change is kept in memory";
    // Once the file is free, a look saves it without a word: here the one
    // the window's activation brings.
    hold.Release();
    ASSERT_TRUE(BringToForeground(app.main));
    EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Shop, Club}, Stored()); }, 40000))
        << Describe(Stored());
    EXPECT_TRUE(WaitForLastStatusPart(app, ""));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
}

// ---- Held is not missing -----------------------------------------------------------

TEST_F(Sharing, ASafeHeldAtLogInIsWaitedForAndThenSaidToBeHeldNeverMissing) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    // Held a moment: the log-in waits and goes through.
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    hold.Release();
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, 3));

    // Held for longer than the retries: said so, and the name is kept.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    ASSERT_TRUE(WaitForMessageBox(app.pid, ErrorCaption, 30000));
    EXPECT_TRUE(ExpectErrorBox(app, login, ErrorCaption, HeldSafeText));
    hold.Release();
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(SameEntries(Three, Stored()));
}

TEST_F(Sharing, ANewUserWhoseSafeIsHeldIsAskedBeforeTheSafeIsReplaced) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    HWND newUser = OpenNewUserDialog(app, login);
    ASSERT_TRUE(newUser);
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    std::string user = "alice";
    ASSERT_TRUE(FillPasswordDialog(newUser, &user, "new", "new"));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    hold.Release();
    // The question comes first, and No keeps the safe.
    EXPECT_TRUE(AnswerQuestion(app, newUser, "alice", DeleteUserText, IDNO));
    ClickButton(newUser, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(newUser));
    EXPECT_TRUE(SameEntries(Three, Stored()));
    // Held all along, it is asked about as well.
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    newUser = OpenNewUserDialog(app, login);
    ASSERT_TRUE(newUser);
    ASSERT_TRUE(FillPasswordDialog(newUser, &user, "new", "new"));
    ASSERT_TRUE(WaitForMessageBox(app.pid, "alice", 30000));
    hold.Release();
    EXPECT_TRUE(AnswerQuestion(app, newUser, "alice", DeleteUserText, IDNO));
    ClickButton(newUser, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(newUser));
    EXPECT_TRUE(SameEntries(Three, Stored()));
}

// ---- The lock beside the safe ----------------------------------------------------

TEST_F(Sharing, AReadOnlyLockFileCostsNoWaitAndIsToldOnce) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    const std::string lock = JoinPath(dir, "alice.lck");
    UnwritableFile readOnly;
    ASSERT_TRUE(readOnly.Make(lock));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    EXPECT_TRUE(WaitForLastStatusPart(app, LockUnwritableText)) << DescribeStatus(FindStatusBar(app.main));
    // Far sooner than another copy's lock is waited for.
    ASSERT_TRUE(Add(app, Club));
    EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Shop, Club}, Stored()); }, 5000));
    EXPECT_TRUE(SettleWithNoDialog(app));
    // Told once: the next change clears the note and it does not come back.
    ASSERT_TRUE(Add(app, MakeEntry("Forum", "me", "f0rum")));
    EXPECT_TRUE(WaitForLastStatusPart(app, ""));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ("", LastStatusPart(app));
    ASSERT_TRUE(Exit(&app));
    EXPECT_TRUE(readOnly.Undo());
}

TEST_F(Sharing, WhileASaveWaitsForTheLockTheWindowAnswersAndCommandsWaitTheirTurn) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    LockHolder holder;
    ASSERT_TRUE(holder.Start(JoinPath(dir, "alice.lck")));
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    EXPECT_FALSE(NotAnswering(app.main));
    EXPECT_TRUE(PaintNow(app.main));
    // Add Entry now waits until the save is over.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('E', VK_CONTROL);
    EXPECT_FALSE(WaitForEditor(app, true, 2000)) << "an editor opened during the save";
    EXPECT_EQ(WaitingText, LastStatusPart(app));
    // The lock is not freed: after its wait the save fails, and the change
    // waits, counted; then the command that waited runs.
    ASSERT_TRUE(WaitForMessageBox(app.pid, ErrorCaption, 30000));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor) << "the command that waited was lost";
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(WaitForLastStatusPart(app, "1 change not saved"));
    EXPECT_TRUE(SameEntries(Three, Stored()));
    // Once the lock is free, the next look saves the change.
    ASSERT_TRUE(holder.Kill());
    ASSERT_TRUE(BringToForeground(app.main));
    EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Shop, Club}, Stored()); }, 40000));
    EXPECT_TRUE(WaitForLastStatusPart(app, ""));
    EXPECT_TRUE(SettleWithNoDialog(app));
}

TEST_F(Sharing, ALockFileDeletedUnderItsHolderStillHoldsOffASave) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    const std::string lock = JoinPath(dir, "alice.lck");
    LockHolder holder;
    ASSERT_TRUE(holder.Start(lock));
    ASSERT_TRUE(DeleteFileA(lock.c_str())) << GetLastError();
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    EXPECT_FALSE(WaitFor([&] { return Stored().size() != 3; }, 3000)) << "saved beside the holder";
    ASSERT_TRUE(holder.Kill());
    EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Shop, Club}, Stored()); }, 20000));
    EXPECT_TRUE(WaitForLastStatusPart(app, ""));
    EXPECT_TRUE(SettleWithNoDialog(app));
    // And the lock works again, on a file of its own.
    ASSERT_TRUE(holder.Start(lock));
    ASSERT_TRUE(Add(app, MakeEntry("Forum", "me", "f0rum")));
    ASSERT_TRUE(WaitForLastStatusPart(app, WaitingText, 5000));
    ASSERT_TRUE(holder.Kill());
    EXPECT_TRUE(WaitFor([&] { return Stored().size() == 5; }, 20000));
    EXPECT_TRUE(SettleWithNoDialog(app));
}

// ---- Commands act on entries ---------------------------------------------------------

TEST_F(Sharing, TheRowMenuActsOnTheEntryItWasOpenedForWhileTheSafeChanges) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    ASSERT_TRUE(EmptyTheClipboard());
    // Another desk's change moves Mail to another row while the menu is open.
    const struct {
        int command;
        std::vector<Entry> elsewhere;
        std::vector<Entry> after;
    } cases[] = {
        {CmdCopyPassword, {Mail, Shop}, {Mail, Shop}},
        {CmdDeleteEntries, {Bank, Club, Mail, Shop}, {Bank, Club, Shop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        int before = ListRowCount(app.list);
        ASSERT_TRUE(RightClickListRow(app.list, RowOf(app, "Mail")));
        HWND menu = WaitForPopupMenu(app.pid);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", c.elsewhere));
        // The open menu holds the reload back.
        EXPECT_FALSE(WaitFor([&] { return ListRowCount(app.list) != before; }, 2000));
        ASSERT_TRUE(ChooseFromPopupMenu(app, menu, c.command));
        if (c.command == CmdDeleteEntries) {
            EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        } else {
            ClipboardContents contents;
            EXPECT_TRUE(WaitFor([&] { return ReadClipboard(&contents) && contents.Text() == Mail[2]; }))
                << "copied " << contents.Text();
        }
        EXPECT_TRUE(WaitFor([&] { return SameEntries(c.after, Stored()); })) << Describe(Stored());
        EXPECT_TRUE(WaitForRowCount(app, (int)c.after.size())) << "reloaded after the menu";
        ASSERT_TRUE(SettleWithNoDialog(app));
    }
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    EmptyTheClipboard();
}

// ---- Another master password ----------------------------------------------------------

TEST_F(Sharing, AnotherMasterPasswordElsewhereOffersALogInWithItAndSavesTheChange) {
    for (bool logIn : {true, false}) {
        SCOPED_TRACE(logIn ? "logged in again" : "declined");
        MakeEmptyDirectory(dir);
        ASSERT_TRUE(CopyFileTo(HushcabinetExe(), exePath));
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
        // Another desk sets a new master password; then a change here.
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw2", {Bank, Mail}));
        std::string theirs;
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &theirs));
        ASSERT_TRUE(Add(app, Club));
        EXPECT_TRUE(WaitForLastStatusPart(app, "1 change not saved"));
        // Told once the safe has held still, and asked.
        ASSERT_TRUE(WaitForMessageBox(app.pid, OtherPasswordCaption, 30000));
        if (logIn) {
            EXPECT_TRUE(AnswerQuestion(app, app.main, OtherPasswordCaption, OtherPasswordQuestion, IDYES));
            HWND login = WaitForDialog(app.pid, LoginCaption);
            ASSERT_TRUE(login);
            EXPECT_EQ("alice", ControlText(login, IDC_USERNAME));
            ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw2"));
            ASSERT_TRUE(ClickButton(login, IDOK));
            ASSERT_TRUE(WaitForWindowGone(login));
            EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Club}, Stored("pw2")); }))
                << Describe(Stored("pw2"));
            EXPECT_TRUE(WaitForRowCount(app, 3));
            EXPECT_TRUE(WaitFor([&] { return LastStatusPart(app) != "1 change not saved"; }))
                << DescribeStatus(FindStatusBar(app.main));
            EXPECT_TRUE(LoggedIn(app));
            EXPECT_TRUE(SettleWithNoDialog(app));
            EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw2"));
        } else {
            EXPECT_TRUE(AnswerQuestion(app, app.main, OtherPasswordCaption, OtherPasswordQuestion, IDNO));
            EXPECT_TRUE(ExpectErrorBox(
                app, app.main, ErrorCaption,
                (std::string(OtherPasswordLogOutText) +
                 "\r\nYour changes that could not be saved are kept in alice.unsaved.bak, under the "
                 "master password you logged in with.")
                    .c_str()));
            EXPECT_TRUE(WaitForLoggedIn(app, false));
            std::vector<Entry> kept;
            EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice.unsaved.bak"), "pw", &kept));
            EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, kept)) << Describe(kept);
            std::string now;
            ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &now));
            EXPECT_TRUE(now == theirs) << "the safe was written over";
        }
        ASSERT_TRUE(Exit(&app));
    }
}

// ---- Undo ------------------------------------------------------------------------

TEST_F(Sharing, UndoAndRedoWalkEachKindOfChangeNamingItWithTheSafeSavedEachTime) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    EXPECT_TRUE(ShowsUndoItems(app, "", "")) << "nothing to undo after the log-in";

    // The items at the top of the Passwords menu, with their keys.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('P', VK_MENU);
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu);
    std::vector<PopupMenuItem> items;
    ASSERT_TRUE(ReadPopupMenu(menu, &items));
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(std::string("&Undo\bCtrl+Z"), items[0].text);
    EXPECT_EQ((UINT)CmdUndo, items[0].id);
    EXPECT_TRUE(items[0].grayed);
    EXPECT_EQ(std::string("&Redo\bCtrl+Y"), items[1].text);
    EXPECT_EQ((UINT)CmdRedo, items[1].id);
    EXPECT_TRUE(items[1].grayed);
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(menu));

    // An add, an edit and a delete of two rows, each saved and named.
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Add of Club", ""));
    const Entry mail2 = MakeEntry("Mail", "alice@mail", "n3w");
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, mail2));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Edit of Mail", ""));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Shop"), true));
    PostCommand(app.main, CmdDeleteEntries);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({mail2, Club}, Stored()));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Delete of 2 Entries", ""));

    // Back to the log-in with Ctrl+Z and the menu item, then forward again
    // with Ctrl+Y and its item; each step saved at once.
    enum How { UndoKey, UndoItem, RedoKey, RedoItem };
    const struct {
        How how;
        std::vector<Entry> after;
        const char* undoItem;
        const char* redoItem;
    } steps[] = {
        {UndoKey, {Bank, mail2, Shop, Club}, "Undo Edit of Mail", "Redo Delete of 2 Entries"},
        {UndoItem, {Bank, Mail, Shop, Club}, "Undo Add of Club", "Redo Edit of Mail"},
        {UndoKey, Three, "", "Redo Add of Club"},
        {UndoKey, Three, "", "Redo Add of Club"},  // nothing left: nothing happens
        {RedoKey, {Bank, Mail, Shop, Club}, "Undo Add of Club", "Redo Edit of Mail"},
        {RedoItem, {Bank, mail2, Shop, Club}, "Undo Edit of Mail", "Redo Delete of 2 Entries"},
        {RedoKey, {mail2, Club}, "Undo Delete of 2 Entries", ""},
        {RedoKey, {mail2, Club}, "Undo Delete of 2 Entries", ""},
        {UndoKey, {Bank, mail2, Shop, Club}, "Undo Edit of Mail", "Redo Delete of 2 Entries"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Describe(step.after));
        if (step.how == UndoKey || step.how == RedoKey) {
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey(step.how == UndoKey ? 'Z' : 'Y', VK_CONTROL);
        } else {
            PostCommand(app.main, step.how == UndoItem ? CmdUndo : CmdRedo);
        }
        ASSERT_TRUE(WaitForRowCount(app, (int)step.after.size()));
        ASSERT_TRUE(SettleWithNoDialog(app));
        EXPECT_TRUE(ShowsUndoItems(app, step.undoItem, step.redoItem));
        EXPECT_TRUE(SameEntries(step.after, Stored())) << Describe(Stored());
        EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    }

    // A new change ends what Redo could make again.
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Shop")));
    PostCommand(app.main, CmdDeleteEntries);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Delete of Shop", ""));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('Y', VK_CONTROL);
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({Bank, mail2, Club}, Stored()));

    // An "&" of a description is doubled in the item, which shows it as
    // itself rather than as an access key.
    const Entry tom = MakeEntry("Tom & Jerry", "t", "j");
    ASSERT_TRUE(Add(app, tom));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Add of Tom && Jerry", ""));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('Z', VK_CONTROL);
    ASSERT_TRUE(WaitForRowCount(app, 3));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Delete of Shop", "Redo Add of Tom && Jerry"));
    EXPECT_TRUE(SameEntries({Bank, mail2, Club}, Stored()));

    // A log-out forgets what Undo and Redo could take back.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('Z', VK_CONTROL);
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(ShowsUndoItems(app, "Undo Edit of Mail", "Redo Delete of Shop"));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(ShowsUndoItems(app, "", ""));
    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(ShowsUndoItems(app, "", ""));
    EXPECT_TRUE(SameEntries({Bank, mail2, Shop, Club}, Stored()));
}

// ---- Earlier versions ----------------------------------------------------------

TEST_F(Sharing, TheThreeNewestEarlierVersionsAreKeptBesideTheSafe) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    std::vector<Entry> versions[5];
    versions[0] = Three;
    for (int v = 1; v <= 4; ++v) {
        versions[v] = versions[v - 1];
        versions[v].push_back(MakeEntry("Site " + std::to_string(v), "u", "p"));
        ASSERT_TRUE(Add(app, versions[v].back()));
        ASSERT_TRUE(SettleWithNoDialog(app));
    }
    EXPECT_TRUE(SameEntries(versions[4], Stored()));
    // Each one a whole safe under its master password, readable by safetool.
    EXPECT_TRUE(KeepsEarlierVersions(dir, "alice", "pw", {versions[3], versions[2], versions[1]}));
}

// ---- Entries a log-in cannot show --------------------------------------------------

TEST_F(Sharing, ALogInThatLeavesOutEntriesSaysSoAndKeepsTheSafeAsItWas) {
    // Written with the codec: safetool refuses fields this long.
    StringList entries;
    ASSERT_TRUE(entries.Append("Bank\talice01\tb4nk!"));
    ASSERT_TRUE(entries.Append((std::string(300, 'L') + "\tlong\tpw").c_str()));
    ASSERT_TRUE(entries.Append("Mail\talice@mail\tm41l"));
    ASSERT_TRUE(SaveSafeFile(SafePath("alice").c_str(), entries, "pw"));
    std::string original;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));

    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw"));
    ASSERT_TRUE(ClickButton(login, IDOK));
    EXPECT_TRUE(ExpectErrorBox(app, login, ErrorCaption, DroppedEntriesText(1, "alice").c_str()));
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, 2));
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(JoinPath(dir, "alice.dropped.bak"), &kept));
    EXPECT_TRUE(kept == original);

    // Saves never replace it.
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({Bank, Mail, Club}, Stored()));
    ASSERT_TRUE(ReadWholeFile(JoinPath(dir, "alice.dropped.bak"), &kept));
    EXPECT_TRUE(kept == original);
}

// ---- Entries a look cannot show ------------------------------------------------

// Another program writes the safe with these entries (the codec itself:
// safetool refuses fields this long); false when it could not.
bool WriteWithCodec(const std::string& path, const std::vector<std::string>& texts) {
    StringList entries;
    for (const std::string& text : texts)
        if (!entries.Append(text.c_str())) return false;
    return SaveSafeFile(path.c_str(), entries, "pw");
}

std::string DroppedText(const std::string& kept) {
    return "1 entry of this safe cannot be shown and will not be kept: a field is longer than 260 "
           "characters.\r\nThe safe as it was is kept as " + kept + ".";
}

TEST_F(Sharing, AnEntryTooLongAddedElsewhereWhileLoggedInIsToldAndKeptEachTime) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    const char* const keptAs[] = {"alice.dropped.bak", "alice.dropped-2.bak"};
    std::string written[2];
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time + 1);
        // Another program adds an entry with a 300-character password.
        ASSERT_TRUE(WriteWithCodec(SafePath("alice"),
                                   {"Bank\talice01\tb4nk!", "Mail\talice@mail\tm41l", "Shop\tal\tsh0p",
                                    "Long " + std::to_string(time + 1) + "\tme\t" + std::string(300, 'p')}));
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &written[time]));
        // Told without any input, naming the file that holds it this time.
        EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, DroppedText(keptAs[time]).c_str()));
        std::string kept;
        ASSERT_TRUE(ReadWholeFile(JoinPath(dir, keptAs[time]), &kept));
        EXPECT_TRUE(kept == written[time]);
        EXPECT_EQ(3, ListRowCount(app.list));
    }
    // The next save leaves them out of the safe; each stays in its file.
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, Stored()));
    for (int time = 0; time < 2; ++time) {
        std::string kept;
        ASSERT_TRUE(ReadWholeFile(JoinPath(dir, keptAs[time]), &kept));
        EXPECT_TRUE(kept == written[time]) << keptAs[time];
    }
    // The same bytes once more: the file that holds them already is named.
    ASSERT_TRUE(WriteWholeFile(SafePath("alice"), written[1]));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, DroppedText(keptAs[1]).c_str()));
    EXPECT_FALSE(FileExists(JoinPath(dir, "alice.dropped-3.bak"))) << "the same bytes are kept once";
}

// ---- Permissions ------------------------------------------------------------------

// The access list of a file, as bytes; empty when it cannot be read.
std::string AccessList(const std::string& path) {
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, NULL, 0, &needed);
    std::string descriptor(needed, '\0');
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = NULL;
    if (needed == 0 ||
        !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &descriptor[0], needed, &needed) ||
        !GetSecurityDescriptorDacl(&descriptor[0], &present, &acl, &defaulted) || !present || !acl)
        return "";
    return std::string((const char*)acl, acl->AclSize);
}

// Gives the file an access list that lets only its user and the system in,
// as a person tightens a safe's permissions (everyone else loses reading).
bool AllowUserAndSystemOnly(const std::string& path) {
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    char user[256];
    DWORD size = 0;
    bool ok = GetTokenInformation(token, TokenUser, user, sizeof user, &size) != 0;
    CloseHandle(token);
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    if (!ok || !CreateWellKnownSid(WinLocalSystemSid, NULL, system, &systemSize)) return false;
    char aclBuffer[512];
    PACL acl = (PACL)aclBuffer;
    SECURITY_DESCRIPTOR descriptor;
    return InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, (PSID)system) &&
           AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, ((TOKEN_USER*)user)->User.Sid) &&
           InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
           SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, &descriptor);
}

TEST_F(Sharing, ASaveKeepsThePermissionsOfTheSafeInTheSafeAndItsBackup) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    ASSERT_TRUE(AllowUserAndSystemOnly(SafePath("alice")));
    const std::string tight = AccessList(SafePath("alice"));
    ASSERT_FALSE(tight.empty());
    // A file made in the folder has other permissions, so the check below
    // can tell them apart.
    ASSERT_TRUE(WriteWholeFile(JoinPath(dir, "fresh.txt"), "x"));
    ASSERT_TRUE(AccessList(JoinPath(dir, "fresh.txt")) != tight) << "the folder gives the same permissions";

    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, Stored()));
    EXPECT_TRUE(AccessList(SafePath("alice")) == tight) << "the safe";
    EXPECT_TRUE(AccessList(JoinPath(dir, "alice.1.bak")) == tight) << "its backup";
    // And again, from the safe the save wrote.
    ASSERT_TRUE(Add(app, MakeEntry("Kite", "kim", "k6")));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(AccessList(SafePath("alice")) == tight);
    EXPECT_TRUE(AccessList(JoinPath(dir, "alice.2.bak")) == tight);
}

// ---- A backup another program holds ----------------------------------------------

TEST_F(Sharing, ASaveWithTheNewestBackupHeldKeepsEveryVersionAndSaysWhere) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    std::vector<Entry> versions[4];
    versions[0] = Three;
    for (int v = 1; v <= 3; ++v) {
        versions[v] = versions[v - 1];
        versions[v].push_back(MakeEntry("Site " + std::to_string(v), "u", "p"));
        ASSERT_TRUE(Add(app, versions[v].back()));
        ASSERT_TRUE(SettleWithNoDialog(app));
    }
    std::string backups[3];
    for (int b = 0; b < 3; ++b)
        ASSERT_TRUE(ReadWholeFile(JoinPath(dir, "alice." + std::to_string(b + 1) + ".bak"), &backups[b]));

    FileHold hold;
    ASSERT_TRUE(hold.Take(JoinPath(dir, "alice.1.bak")));
    ASSERT_TRUE(Add(app, Club));
    HWND bar = FindStatusBar(app.main);
    ASSERT_TRUE(bar);
    const std::string note =
        "The backups could not be moved on; the version replaced is kept as alice.replaced.bak";
    // The save tries again for ten seconds, as for the safe, then goes on.
    EXPECT_TRUE(WaitFor([&] { return StatusPartText(bar, UpdatePart) == note; }, 30000)) << DescribeStatus(bar);
    EXPECT_TRUE(SettleWithNoDialog(app)) << "no message: the save went through";
    hold.Release();
    std::vector<Entry> saved = versions[3];
    saved.push_back(Club);
    EXPECT_TRUE(SameEntries(saved, Stored()));
    // No backup moved or went, and the version replaced is beside them.
    for (int b = 0; b < 3; ++b) {
        std::string now;
        ASSERT_TRUE(ReadWholeFile(JoinPath(dir, "alice." + std::to_string(b + 1) + ".bak"), &now));
        EXPECT_TRUE(now == backups[b]) << "alice." << b + 1 << ".bak";
    }
    std::vector<Entry> aside;
    EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice.replaced.bak"), "pw", &aside));
    EXPECT_TRUE(SameEntries(versions[3], aside)) << Describe(aside);

    // Once let go, the next save moves them on as always.
    ASSERT_TRUE(Add(app, MakeEntry("Kite", "kim", "k6")));
    ASSERT_TRUE(SettleWithNoDialog(app));
    std::vector<Entry> newest;
    EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice.1.bak"), "pw", &newest));
    EXPECT_TRUE(SameEntries(saved, newest)) << Describe(newest);
}

}  // namespace
