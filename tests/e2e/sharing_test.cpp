// On one desk: a save while another program holds the safe, Undo of each
// kind of change with the safe read back, the earlier versions kept beside
// the safe, and a safe with entries a log-in cannot show.
#include "safe/safefile.h"
#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/hushcabinet.h"

namespace {

const Entry Bank = MakeEntry("Bank", "alice01", "b4nk!");
const Entry Mail = MakeEntry("Mail", "alice@mail", "m41l");
const Entry Shop = MakeEntry("Shop", "al", "sh0p");
const Entry Club = MakeEntry("Club", "member", "cl4b");
const std::vector<Entry> Three = {Bank, Mail, Shop};

int RowOf(const App& app, const std::string& description) {
    std::vector<Row> rows = ListRows(app.list, 1);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] == description) return (int)i;
    return -1;
}

class Sharing : public HushcabinetTest {
protected:
    std::vector<Entry> Stored() {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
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

TEST_F(Sharing, ASaveWaitsWhileAnotherProgramHoldsTheSafeForAMoment) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    ASSERT_TRUE(Add(app, Club));
    // The save keeps trying instead of failing at once.
    ASSERT_TRUE(WaitFor([&] { return NotAnswering(app.main); }, 5000)) << "the save did not wait";
    hold.Release();
    EXPECT_TRUE(WaitFor([&] { return !NotAnswering(app.main); }));
    EXPECT_TRUE(SettleWithNoDialog(app)) << "no message: the save went through";
    EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, Stored()));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
}

TEST_F(Sharing, ASafeHeldForLongerFailsToSaveAsBeforeAndNothingIsLost) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    std::string original;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    FileHold hold;
    ASSERT_TRUE(hold.Take(SafePath("alice")));
    ASSERT_TRUE(Add(app, Club));
    ASSERT_TRUE(WaitFor([&] { return NotAnswering(app.main); }, 5000));
    // After ten seconds of trying, the failure of today.
    ASSERT_TRUE(WaitForMessageBox(app.pid, ErrorCaption, 30000));
    EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, SaveFailedText));
    hold.Release();
    std::string now;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &now));
    EXPECT_TRUE(now == original);
    EXPECT_TRUE(WaitForRowCount(app, 4)) << "the change is kept in memory";
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(SameEntries({Bank, Mail, Shop, Club}, Stored()));
}

// ---- Undo ------------------------------------------------------------------------

TEST_F(Sharing, UndoWalksBackEachKindOfChangeWithTheSafeSavedEachTime) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 3));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdUndo)) << "nothing to undo after the log-in";

    // The item in the Passwords menu, with its key.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('P', VK_MENU);
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu);
    std::vector<PopupMenuItem> items;
    ASSERT_TRUE(ReadPopupMenu(menu, &items));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(std::string("Undo\bCtrl+Z"), items[0].text);
    EXPECT_EQ((UINT)CmdUndo, items[0].id);
    EXPECT_TRUE(items[0].grayed);
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(menu));

    // An add, an edit and a delete of two rows, each saved.
    ASSERT_TRUE(Add(app, Club));
    EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdUndo); }));
    const Entry mail2 = MakeEntry("Mail", "alice@mail", "n3w");
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Mail")));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(FillEditorAndOk(editor, mail2));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Bank")));
    ASSERT_TRUE(ClickListRow(app.list, RowOf(app, "Shop"), true));
    PostCommand(app.main, CmdDeleteEntries);
    ASSERT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries({mail2, Club}, Stored()));

    // Ctrl+Z, the menu item, and Ctrl+Z again: back to the log-in.
    const struct {
        bool key;
        std::vector<Entry> after;
    } steps[] = {
        {true, {Bank, mail2, Shop, Club}},
        {false, {Bank, Mail, Shop, Club}},
        {true, Three},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Describe(step.after));
        if (step.key) {
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey('Z', VK_CONTROL);
        } else {
            PostCommand(app.main, CmdUndo);
        }
        ASSERT_TRUE(WaitForRowCount(app, (int)step.after.size()));
        ASSERT_TRUE(SettleWithNoDialog(app));
        EXPECT_TRUE(SameEntries(step.after, Stored())) << Describe(Stored());
        EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    }
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdUndo)) << "nothing left to undo";
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('Z', VK_CONTROL);
    ASSERT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(SameEntries(Three, Stored()));

    // A log-out forgets what Undo could take back.
    ASSERT_TRUE(Add(app, Club));
    EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdUndo); }));
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdUndo));
    HWND login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdUndo));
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
    for (int b = 1; b <= 3; ++b) {
        SCOPED_TRACE(b);
        std::vector<Entry> held;
        EXPECT_EQ(0, DumpSafe(JoinPath(dir, "alice." + std::to_string(b) + ".bak"), "pw", &held));
        EXPECT_TRUE(SameEntries(versions[4 - b], held)) << Describe(held);
    }
    EXPECT_FALSE(FileExists(JoinPath(dir, "alice.4.bak")));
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

}  // namespace
