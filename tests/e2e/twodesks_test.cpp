// One safe, two machines: every test here runs at once on two desks, two
// Wine sessions with their own prefix, server and display that share the
// folder of the program (through Z:), with the same user logged in on both.
// The desks meet at named steps; between two steps, each does what its
// person does. tests/e2e/twodesks.sh starts both.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>

#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/hushcabinet.h"

namespace {

const Entry Bank = MakeEntry("Bank", "alice01", "b4nk!");
const Entry Mail = MakeEntry("Mail", "alice@mail", "m41l");
const Entry Shop = MakeEntry("Shop", "al", "sh0p");
const std::vector<Entry> Three = {Bank, Mail, Shop};

// The status bar's parts: the key of the safe, and the note of an update or
// a wait, the last.
const int KeyPart = 2, NotePart = 4;

bool firstTestOfTheRun = true;

class TwoDesks : public HushcabinetTest {
protected:
    void SetUp() override {
        meeting.Begin();
        int firstWait = firstTestOfTheRun ? FirstMeetTimeoutMs : MeetTimeoutMs;
        firstTestOfTheRun = false;
        // Desk B sets up first and desk A last, so that the folder and the
        // program in it are A's fresh ones when both start.
        if (OnDesk(DeskB)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Met("B is set up", firstWait));
        if (OnDesk(DeskA)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        // Screenshots of the two desks do not share names.
        if (OnDesk(DeskB)) snapCount = 50;
        ASSERT_TRUE(Met("the folder is ready"));
    }
    void TearDown() override {
        if (HasFailure()) meeting.Fail();
        HushcabinetTest::TearDown();
    }

    ::testing::AssertionResult Met(const char* step, int timeoutMs = MeetTimeoutMs) {
        ::testing::AssertionResult met = meeting.Meet(step, timeoutMs);
        if (!met) meeting.Fail();
        return met;
    }

    // Desk A writes the safe; both start the program from the one folder
    // and log in as alice.
    void StartBoth(App** app, const std::vector<Entry>& entries = Three) {
        if (OnDesk(DeskA)) {
            ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", entries));
        }
        ASSERT_TRUE(Met("the safe is there"));
        *app = NewApp();
        ASSERT_TRUE(StartLoggedIn(*app, "alice", "pw", (int)entries.size()));
        ASSERT_TRUE(Met("both are logged in"));
    }

    std::vector<Entry> Stored(const char* password = "pw") {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), password, &stored));
        return stored;
    }

    DeskMeeting meeting;
};

#define MEET(step) ASSERT_TRUE(Met(step))

std::set<std::string> Descriptions(const App& app) {
    std::set<std::string> names;
    for (const Row& row : ListRows(app.list, 1)) names.insert(row[0]);
    return names;
}

// Until the list shows exactly these descriptions, without any input.
::testing::AssertionResult ShowsDescriptions(const App& app, const std::set<std::string>& names,
                                             int timeoutMs = DefaultTimeoutMs) {
    if (WaitFor([&] { return Descriptions(app) == names; }, timeoutMs))
        return ::testing::AssertionSuccess();
    std::string shown;
    for (const std::string& name : Descriptions(app)) shown += " \"" + name + "\"";
    return ::testing::AssertionFailure() << "the list shows" << shown;
}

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

Entry Find(const std::vector<Entry>& entries, const std::string& description) {
    for (const Entry& entry : entries)
        if (entry[0] == description) return entry;
    return Entry();
}

// ---- Changes made on the safe as the other desk left it ---------------------

TEST_F(TwoDesks, AnAddOnEachDeskKeepsBothAndEachDeskShowsTheOther) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry fromA = MakeEntry("From A", "a", "pa"), fromB = MakeEntry("From B", "b", "pb");
    HWND editor = NULL;
    if (OnDesk(DeskB)) {
        // B's person is typing an entry while A's adds one.
        PostCommand(app->main, CmdAddEntry);
        ASSERT_TRUE(editor = WaitForEditor(*app, true));
        ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, fromB[0]));
        ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, fromB[1]));
        ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, fromB[2]));
    }
    MEET("B is typing an entry");
    if (OnDesk(DeskA)) {
        PostCommand(app->main, CmdAddEntry);
        HWND add = WaitForEditor(*app, true);
        ASSERT_TRUE(add);
        ASSERT_TRUE(FillEditorAndOk(add, fromA));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, fromA}, Stored()));
    }
    MEET("A added an entry");
    if (OnDesk(DeskB)) {
        // The list waits for the editor; OK saves B's entry on A's safe.
        EXPECT_EQ(3, ListRowCount(app->list));
        ASSERT_TRUE(ClickButton(editor, IDOK));
        ASSERT_TRUE(WaitForWindowGone(editor));
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "From A", "From B"}));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "no message";
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, fromA, fromB}, Stored())) << Describe(Stored());
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }
    MEET("B added an entry");
    if (OnDesk(DeskA)) {
        // Shown within a few seconds, with no input at all.
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "From A", "From B"}));
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }
}

TEST_F(TwoDesks, AnEditOnOneDeskAndADeleteOnTheOtherAreBothKept) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry bankMine = MakeEntry("Bank", "alice01", "b-from-B");
    const Entry mailMine = MakeEntry("Mail", "alice@mail", "m-from-B");

    // B edits Bank while A deletes it: B's edit is added, and B is told.
    HWND editor = NULL;
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(editor = EditRow(*app, "Bank"));
        ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, bankMine[2]));
    }
    MEET("B is editing Bank");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Bank")));
        PostCommand(app->main, CmdDeleteEntries);
        ASSERT_TRUE(AnswerQuestion(*app, app->main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Mail, Shop}, Stored()));
    }
    MEET("A deleted Bank");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ClickButton(editor, IDOK));
        // The save succeeded: told as a fact, not as an error.
        EXPECT_TRUE(ExpectInfoBox(*app, app->main, MainTitle, LostEditText("Bank").c_str()));
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop"}));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Mail, Shop, bankMine}, Stored())) << Describe(Stored());
    }
    MEET("B's edit of Bank was added");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop"}));
    }

    // A deletes Mail while B edits it: the edited Mail is kept.
    HWND question = NULL;
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Mail")));
        PostCommand(app->main, CmdDeleteEntries);
        ASSERT_TRUE(question = WaitForMessageBox(app->pid, DeleteEntriesCaption));
    }
    MEET("A is asked about deleting Mail");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(editor = EditRow(*app, "Mail"));
        ASSERT_TRUE(FillEditorAndOk(editor, mailMine));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({mailMine, Shop, bankMine}, Stored())) << Describe(Stored());
    }
    MEET("B edited Mail");
    if (OnDesk(DeskA)) {
        // The list waited for the question; Yes deletes nothing B changed.
        EXPECT_EQ(3, ListRowCount(app->list));
        ASSERT_TRUE(AnswerMessageBox(question, IDYES));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop"}));
        std::vector<Entry> stored = Stored();
        EXPECT_TRUE(SameEntries({mailMine, Shop, bankMine}, stored)) << Describe(stored);
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }
    MEET("A answered Yes");
    if (OnDesk(DeskB)) {
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }
}

// ---- Undo on the safe as the other desk left it; the same change twice ------

// Until the list, read with its passwords, holds exactly these entries.
::testing::AssertionResult ShowsEntries(const App& app, const std::vector<Entry>& entries) {
    std::vector<Entry> shown;
    if (WaitFor([&] { return SameEntries(entries, shown = ShownEntries(app)); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list shows\n" << Describe(shown);
}

// The question a look asks when this desk's own entry is gone from the
// safe, answered.
::testing::AssertionResult AnswerMissingEntries(const App& app, int answer) {
    HWND question = WaitForMessageBox(app.pid, "Entries missing");
    if (!question) return ::testing::AssertionFailure() << "not asked";
    if (!AnswerMessageBox(question, answer)) return ::testing::AssertionFailure() << "not answered";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PressUndo(const App& app) {
    if (!BringToForeground(app.main)) return ::testing::AssertionFailure() << "not in front";
    PressKey('Z', VK_CONTROL);
    return ::testing::AssertionSuccess();
}

TEST_F(TwoDesks, AnUndoLeavesWhatTheOtherDeskChangedOrDeletedSinceAndSaysSo) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry bankA = MakeEntry("Bank", "alice01", "NEWpw");
    const Entry mailA = MakeEntry("Mail", "alice@mail", "m-from-A");
    const Entry mailB = MakeEntry("Mail", "alice@mail", "m-from-B");

    // A edits Bank, B deletes it, A undoes: Bank stays deleted.
    HWND editor = NULL;
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(editor = EditRow(*app, "Bank"));
        ASSERT_TRUE(FillEditorAndOk(editor, bankA));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({bankA, Mail, Shop}, Stored()));
        EXPECT_TRUE(ShowsUndoItems(*app, "Undo Edit of Bank", ""));
    }
    MEET("A edited Bank");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ShowsEntries(*app, {bankA, Mail, Shop}));
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Bank")));
        PostCommand(app->main, CmdDeleteEntries);
        ASSERT_TRUE(AnswerQuestion(*app, app->main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Mail, Shop}, Stored()));
    }
    MEET("B deleted Bank");
    if (OnDesk(DeskA)) {
        // The look that shows the delete finds this desk's edit gone and
        // asks whether to bring it back: No, so that the Undo meets the
        // safe as B left it.
        ASSERT_TRUE(AnswerMissingEntries(*app, IDNO));
        ASSERT_TRUE(ShowsDescriptions(*app, {"Mail", "Shop"}));
        ASSERT_TRUE(PressUndo(*app));
        EXPECT_TRUE(ExpectErrorBox(*app, app->main, ErrorCaption, LeftAloneText("Bank").c_str()));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Mail, Shop}, Stored())) << Describe(Stored());
        EXPECT_TRUE(ShowsDescriptions(*app, {"Mail", "Shop"}));
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
        EXPECT_TRUE(ShowsUndoItems(*app, "", "")) << "nothing was taken back";
    }
    MEET("A's Undo left Bank deleted");

    // A edits Mail, B edits it again, A undoes: B's password stays, alone.
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(editor = EditRow(*app, "Mail"));
        ASSERT_TRUE(FillEditorAndOk(editor, mailA));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({mailA, Shop}, Stored()));
    }
    MEET("A edited Mail");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ShowsEntries(*app, {mailA, Shop}));
        ASSERT_TRUE(editor = EditRow(*app, "Mail"));
        ASSERT_TRUE(FillEditorAndOk(editor, mailB));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({mailB, Shop}, Stored()));
    }
    MEET("B edited Mail");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(AnswerMissingEntries(*app, IDNO));
        ASSERT_TRUE(ShowsEntries(*app, {mailB, Shop}));
        ASSERT_TRUE(PressUndo(*app));
        EXPECT_TRUE(ExpectErrorBox(*app, app->main, ErrorCaption, LeftAloneText("Mail").c_str()));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({mailB, Shop}, Stored())) << Describe(Stored());
        EXPECT_TRUE(ShowsEntries(*app, {mailB, Shop}));
        EXPECT_TRUE(ShowsUndoItems(*app, "", ""));
    }
    MEET("A's Undo left B's Mail");
    if (OnDesk(DeskB)) {
        EXPECT_TRUE(ShowsEntries(*app, {mailB, Shop}));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "B is told nothing";
    }
}

TEST_F(TwoDesks, TheSameEditAndTheSameAddOnBothDesksLeaveOneRowEach) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry bankNew = MakeEntry("Bank", "alice01", "same-new");
    const Entry club = MakeEntry("Club", "member", "cl4b");

    // Both give Bank the same new password; B's editor is open meanwhile.
    HWND editor = NULL;
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(editor = EditRow(*app, "Bank"));
        ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, bankNew[2]));
    }
    MEET("B is editing Bank");
    if (OnDesk(DeskA)) {
        HWND edit = EditRow(*app, "Bank");
        ASSERT_TRUE(edit);
        ASSERT_TRUE(FillEditorAndOk(edit, bankNew));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({bankNew, Mail, Shop}, Stored()));
    }
    MEET("A edited Bank");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ClickButton(editor, IDOK));
        ASSERT_TRUE(WaitForWindowGone(editor));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "nothing is said";
        EXPECT_TRUE(SameEntries({bankNew, Mail, Shop}, Stored())) << Describe(Stored());
        EXPECT_TRUE(ShowsEntries(*app, {bankNew, Mail, Shop}));
        // A made it: B has nothing of its own to take back.
        EXPECT_TRUE(ShowsUndoItems(*app, "", ""));
    }
    MEET("B made the same edit");

    // Both add the same entry; B types it while A adds it.
    if (OnDesk(DeskB)) {
        PostCommand(app->main, CmdAddEntry);
        ASSERT_TRUE(editor = WaitForEditor(*app, true));
        ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, club[0]));
        ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, club[1]));
        ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, club[2]));
    }
    MEET("B is typing Club");
    if (OnDesk(DeskA)) {
        PostCommand(app->main, CmdAddEntry);
        HWND add = WaitForEditor(*app, true);
        ASSERT_TRUE(add);
        ASSERT_TRUE(FillEditorAndOk(add, club));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({bankNew, Mail, Shop, club}, Stored()));
    }
    MEET("A added Club");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ClickButton(editor, IDOK));
        ASSERT_TRUE(WaitForWindowGone(editor));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "nothing is said";
        EXPECT_TRUE(SameEntries({bankNew, Mail, Shop, club}, Stored())) << Describe(Stored());
        EXPECT_TRUE(ShowsEntries(*app, {bankNew, Mail, Shop, club}));
        EXPECT_TRUE(ShowsUndoItems(*app, "", ""));
    }
    MEET("B made the same add");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsEntries(*app, {bankNew, Mail, Shop, club}));
        EXPECT_TRUE(ShowsUndoItems(*app, "Undo Add of Club", ""));
    }
}

// ---- A new master password on one desk --------------------------------------

// Run twice: each desk is once the one whose master password changes.
class NewMasterPassword : public TwoDesks {
protected:
    void ChangedOn(Desk changer);
};

void NewMasterPassword::ChangedOn(Desk changer) {
    auto Changing = [&] { return OnDesk(changer); };
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry club = MakeEntry("Club", "member", "cl4b");
    HWND editor = NULL;
    if (!Changing()) {
        PostCommand(app->main, CmdAddEntry);
        ASSERT_TRUE(editor = WaitForEditor(*app, true));
        ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, club[0]));
        ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, club[1]));
        ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, club[2]));
    }
    MEET("one desk is typing an entry");
    if (Changing()) {
        PostCommand(app->main, CmdSetPassword);
        HWND dialog = WaitForDialog(app->pid, SetPasswordCaption);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "pw2", "pw2"));
        ASSERT_TRUE(WaitForWindowGone(dialog));
        ASSERT_TRUE(WaitForLoggedIn(*app, true));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries(Three, Stored("pw2")));
    }
    MEET("the other set a new master password");
    if (!Changing()) {
        // Nothing is written; the entry stays on the list, unsaved, until
        // the safe has held still: then the offer to log in with the new
        // master password, which saves it.
        ASSERT_TRUE(ClickButton(editor, IDOK));
        EXPECT_TRUE(WaitForRowCount(*app, 4));
        EXPECT_TRUE(SameEntries(Three, Stored("pw2")));
        ASSERT_TRUE(WaitForMessageBox(app->pid, OtherPasswordCaption, 30000));
        EXPECT_TRUE(AnswerQuestion(*app, app->main, OtherPasswordCaption, OtherPasswordQuestion, IDYES));
        HWND login = WaitForDialog(app->pid, LoginCaption);
        ASSERT_TRUE(login);
        ASSERT_TRUE(SetControlText(login, IDC_PASSWORD, "pw2"));
        ASSERT_TRUE(ClickButton(login, IDOK));
        ASSERT_TRUE(WaitForWindowGone(login));
        EXPECT_TRUE(WaitFor([&] { return SameEntries({Bank, Mail, Shop, club}, Stored("pw2")); }));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    MEET("the first logged in with the new master password");
    if (Changing()) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "Club"}));
        PostCommand(app->main, CmdSetPassword);
        HWND dialog = WaitForDialog(app->pid, SetPasswordCaption);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "pw3", "pw3"));
        ASSERT_TRUE(WaitForWindowGone(dialog));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    MEET("the other set another master password");
    if (!Changing()) {
        // With nothing unsaved: asked once, without any input; No logs out.
        ASSERT_TRUE(WaitForMessageBox(app->pid, OtherPasswordCaption, 30000));
        EXPECT_TRUE(AnswerQuestion(*app, app->main, OtherPasswordCaption, OtherPasswordQuestion, IDNO));
        EXPECT_TRUE(ExpectErrorBox(*app, app->main, ErrorCaption, OtherPasswordLogOutText));
        EXPECT_TRUE(WaitForLoggedIn(*app, false));
        EXPECT_TRUE(WaitForRowCount(*app, 0));
        EXPECT_TRUE(SettlePostedWithNoDialog(*app)) << "told once only";
    }
    MEET("the first was logged out");
    if (Changing()) {
        EXPECT_TRUE(LoggedIn(*app));
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, club}, Stored("pw3")));
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw3"));
    }
}

TEST_F(NewMasterPassword, OnDeskAIsNeverWrittenOverByDeskB) { ChangedOn(DeskA); }
TEST_F(NewMasterPassword, OnDeskBIsNeverWrittenOverByDeskA) { ChangedOn(DeskB); }

// ---- Both desks adding many entries at once ---------------------------------

TEST_F(TwoDesks, ManyEntriesAddedFromBothDesksAtOnceAreAllKept) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const int each = 10;
    std::vector<Entry> expected = Three;
    for (Desk desk : {DeskA, DeskB})
        for (int i = 1; i <= each; ++i)
            expected.push_back(MakeEntry(std::string("Desk ") + DeskName(desk) + " " + std::to_string(i),
                                         "user" + std::to_string(i), "pw" + std::to_string(i)));
    MEET("both are ready to add");
    for (int i = 1; i <= each; ++i) {
        SCOPED_TRACE(i);
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true, 30000);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(
            editor, MakeEntry(std::string("Desk ") + DeskName(ThisDesk()) + " " + std::to_string(i),
                              "user" + std::to_string(i), "pw" + std::to_string(i))));
    }
    ASSERT_TRUE(SettleWithNoDialog(*app)) << "no save failed";
    MEET("both added theirs");
    std::set<std::string> names;
    for (const Entry& entry : expected) names.insert(entry[0]);
    EXPECT_TRUE(ShowsDescriptions(*app, names));
    std::vector<Entry> stored = Stored();
    EXPECT_EQ(expected.size(), stored.size());
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    MEET("both checked");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

// ---- The lock, honoured across machines, and one left by a crash ------------

TEST_F(TwoDesks, ASaveWaitsForTheLockOfTheOtherMachineAndACrashFreesIt) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry club = MakeEntry("Club", "member", "cl4b");
    LockHolder holder;
    std::string before;
    if (OnDesk(DeskA)) {
        // Another program of desk A's machine takes the safe's lock.
        ASSERT_TRUE(holder.Start(JoinPath(dir, "alice.lck")));
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &before));
    }
    MEET("A's machine holds the lock");
    if (OnDesk(DeskB)) {
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(editor, club));
        EXPECT_TRUE(WaitFor([&] { return StatusPartText(FindStatusBar(app->main), NotePart) == WaitingText; }, 5000))
            << "the save did not wait for the lock";
        EXPECT_FALSE(NotAnswering(app->main)) << "the window froze while the save waits";
    }
    MEET("B's save waits");
    if (OnDesk(DeskA)) {
        std::string now;
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &now));
        EXPECT_TRUE(now == before) << "the safe changed while the lock was held";
        // The holder ends as a crash ends a program: its lock goes with it.
        ASSERT_TRUE(holder.Kill());
    }
    MEET("the holder crashed");
    if (OnDesk(DeskB)) {
        EXPECT_TRUE(WaitFor([&] { return StatusPartText(FindStatusBar(app->main), NotePart) != WaitingText; }));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "the save went through";
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, club}, Stored()));
    }
    MEET("B saved");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "Club"}));
    }
}

// ---- The list reloaded as the person left it --------------------------------

TEST_F(TwoDesks, AReloadKeepsTheSortTheSelectionTheFocusAndTheMasking) {
    const std::vector<Entry> five = {
        MakeEntry("Bank", "bob", "b1"), MakeEntry("Mail", "mia", "m2"), MakeEntry("Shop", "sam", "s3"),
        MakeEntry("Zoo", "zed", "z4"), MakeEntry("Club", "cat", "c5")};
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app, five));
    std::string focused;
    if (OnDesk(DeskB)) {
        // By user name, descending (the first sort is by user name,
        // ascending); Mail and Zoo selected, the focus on Zoo.
        ASSERT_TRUE(ClickListHeader(app->list, 1));
        ASSERT_TRUE(WaitFor([&] { return (ListHeaderFormat(app->list, 1) & HDF_SORTDOWN) != 0; }));
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Mail")));
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Zoo"), true));
        ASSERT_EQ(RowOf(*app, "Zoo"), ListFocusedRow(app->list));
    }
    MEET("B arranged its list");
    if (OnDesk(DeskA)) {
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(editor, MakeEntry("Kite", "kim", "k6")));
        ASSERT_TRUE(ClickListRow(app->list, RowOf(*app, "Bank")));
        PostCommand(app->main, CmdDeleteEntries);
        ASSERT_TRUE(AnswerQuestion(*app, app->main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    MEET("A added Kite and deleted Bank");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(ShowsDescriptions(*app, {"Club", "Kite", "Mail", "Shop", "Zoo"}));
        // Sorted as it was: by user name, descending, the arrow still there.
        std::vector<Row> rows = ListRows(app->list, 3);
        std::vector<std::string> users, sorted;
        for (const Row& row : rows) users.push_back(row[1]);
        sorted = users;
        std::sort(sorted.rbegin(), sorted.rend());
        EXPECT_EQ(sorted, users);
        EXPECT_TRUE(ListHeaderFormat(app->list, 1) & HDF_SORTDOWN);
        // The same entries selected, with their passwords shown; the rest masked.
        for (size_t i = 0; i < rows.size(); ++i) {
            bool selected = rows[i][0] == "Mail" || rows[i][0] == "Zoo";
            SCOPED_TRACE(rows[i][0]);
            EXPECT_EQ(selected, ListRowSelected(app->list, (int)i));
            if (selected)
                EXPECT_EQ(Find(five, rows[i][0])[2], rows[i][2]);
            else
                EXPECT_EQ(PasswordMask, rows[i][2]);
        }
        EXPECT_EQ(RowOf(*app, "Zoo"), ListFocusedRow(app->list));
        EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app->main, CmdEditEntry); }))
            << "Edit follows the selection";
    }
}

// ---- A safe deleted on one desk ---------------------------------------------

TEST_F(TwoDesks, ASafeDeletedOnOneDeskIsWrittenAgainByTheOther) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry club = MakeEntry("Club", "member", "cl4b");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(DeleteFileA(SafePath("alice").c_str()));
    }
    MEET("A deleted the safe");
    if (OnDesk(DeskB)) {
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(editor, club));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, club}, Stored()));
    }
    MEET("B wrote the safe again");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "Club"}));
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }
}

// A safe with a strong key is shared as a 1.0 one is: each desk's change is
// kept and shown on the other. A desk that has seen the safe strong takes
// no 1.0 file in its place as the format, not even one another desk wrote
// by turning the key off: it says so once and writes the safe strong again,
// which the first desk then follows.
TEST_F(TwoDesks, AStrongSafeIsSharedAndAKeyTurnedOffElsewhereDoesNotWeakenIt) {
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three, QuickStrongCosts));
    }
    MEET("the strong safe is there");
    App* app = NewApp();
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 3));
    HWND bar = FindStatusBar(app->main);
    const int keyPart = KeyPart;
    EXPECT_TRUE(WaitForStatusText(bar, keyPart, "Strong key", DefaultTimeoutMs));
    MEET("both are logged in to the strong safe");
    const Entry fromA = MakeEntry("From A", "a", "pa"), fromB = MakeEntry("From B", "b", "pb");
    const Entry again = MakeEntry("Again", "b", "pb2");
    auto add = [&](const Entry& entry) {
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(FillEditorAndOk(editor, entry));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    };
    if (OnDesk(DeskA)) {
        add(fromA);
        EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    }
    MEET("A added an entry");
    if (OnDesk(DeskB)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "From A"}));
        add(fromB);
        EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, fromA, fromB}, Stored()));
    }
    MEET("B added an entry");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "From A", "From B"}));
        PostCommand(app->main, CmdStrongKey);
        HWND dialog = WaitForDialog(app->pid, "1.0 Key");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(SetControlText(dialog, IDC_PASSWORD, "pw"));
        ASSERT_TRUE(ClickButton(dialog, IDOK));
        ASSERT_TRUE(WaitForWindowGone(dialog));
        EXPECT_TRUE(WaitForStatusText(bar, keyPart, "1.0 key", DefaultTimeoutMs));
        EXPECT_FALSE(IsStrongSafe(SafePath("alice")));
    }
    MEET("A turned the strong key off");
    if (OnDesk(DeskB)) {
        HWND box = WaitForMessageBox(app->pid, MainTitle, 20000);
        ASSERT_TRUE(box) << "the look did not tell of the 1.0 file";
        EXPECT_NE(std::string::npos,
                  ReadMessageBox(box).text.find("A safe without a strong key has replaced the strong one"));
        ASSERT_TRUE(AnswerMessageBox(box, IDOK));
        EXPECT_TRUE(WaitFor([&] { return IsStrongSafe(SafePath("alice")); }, 20000));
        EXPECT_TRUE(WaitForStatusText(bar, keyPart, "Strong key", DefaultTimeoutMs));
        add(again);
        EXPECT_TRUE(IsStrongSafe(SafePath("alice"))) << "B's save stays strong";
        EXPECT_TRUE(SameEntries({Bank, Mail, Shop, fromA, fromB, again}, Stored()));
    }
    MEET("B saved with the strong key");
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(ShowsDescriptions(*app, {"Bank", "Mail", "Shop", "From A", "From B", "Again"}));
        EXPECT_TRUE(WaitForStatusText(bar, keyPart, "Strong key", DefaultTimeoutMs)) << "A follows B's strong safe";
    }
}

std::wstring WideOf(const std::string& utf8) {
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), NULL, 0);
    std::wstring wide((size_t)units, L'\0');
    if (units) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], units);
    return wide;
}

// A strong safe keeps every character and all five fields across desks: an
// entry of Cyrillic and an emoji with a web address and notes of several
// lines, added on one desk, is shown whole on the other; the other's edit
// of its notes comes back; the file holds each entry once, every field as
// it was typed.
TEST_F(TwoDesks, AStrongSafeKeepsEveryCharacterAndFiveFieldsOnBothDesks) {
    // Entries as safetool dumps them (UTF-8, a line break in the notes \n).
    auto full = [](const Entry& entry, const std::string& webAddress, const std::string& notes) {
        Entry five = entry;
        five.push_back(webAddress);
        five.push_back(notes);
        return five;
    };
    const Entry bank = full(Bank, "https://bank.example/", ""), mail = full(Mail, "", "PIN 1234");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(CreateStrongSafeUtf8(SafePath("alice"), "pw", {bank, mail}));
    }
    MEET("the strong safe of five fields is there");
    App* app = NewApp();
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 2));
    MEET("both are logged in to the strong safe of five fields");

    const std::string description = "Почта 📬 Россия", user = "иван", password = "🔑ключ-№1";
    const std::string webAddress = "https://почта.example/вход";
    const std::wstring notesTyped = L"коды восстановления:\r\n1111 2222\r\n3333 \\ end";
    const std::wstring notesEdited = notesTyped + L"\r\nedited on B";
    const Entry added = full(MakeEntry(description, user, password), webAddress,
                             "коды восстановления:\\n1111 2222\\n3333 \\\\ end");
    Entry edited = added;
    edited[4] += "\\nedited on B";
    auto rowOf = [&](const std::string& text) {
        for (int row = 0; row < ListRowCount(app->list); ++row)
            if (WideListCellText(app->list, row, 0) == WideOf(text)) return row;
        return -1;
    };
    auto openEditor = [&](const std::string& text) -> HWND {
        int row = rowOf(text);
        if (row < 0 || !ClickListRow(app->list, row)) return NULL;
        PostCommand(app->main, CmdEditEntry);
        return WaitForEditor(*app, false);
    };
    auto stored = [&](const std::vector<Entry>& expected, std::vector<Entry>* entries) {
        return WaitFor([&] {
            entries->clear();
            return DumpStrongSafeUtf8(SafePath("alice"), "pw", entries) == 0 && SameEntries(expected, *entries);
        }, 5000);
    };
    std::vector<Entry> inFile;
    // OK in the editor saves the safe with entry as the third.
    auto okAndStored = [&](HWND editor, const Entry& entry) {
        ASSERT_TRUE(ClickButton(editor, IDOK));
        ASSERT_TRUE(WaitForWindowGone(editor));
        ASSERT_TRUE(SettleWithNoDialog(*app));
        EXPECT_TRUE(stored({bank, mail, entry}, &inFile)) << Describe(inFile);
    };

    if (OnDesk(DeskA)) {
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, WideOf(description)));
        ASSERT_TRUE(TypeIntoControl(editor, IDC_USERNAME, WideOf(user)));
        ASSERT_TRUE(TypeIntoControl(editor, IDC_PASSWORD, WideOf(password)));
        ASSERT_TRUE(TypeIntoControl(editor, IDC_ENTRYWEBADDRESS, WideOf(webAddress)));
        ASSERT_TRUE(TypeIntoControl(editor, IDC_NOTES, std::wstring(L"коды восстановления:")));
        PressKey(VK_RETURN);
        TypeText("1111 2222");
        PressKey(VK_RETURN);
        TypeText("3333 \\ end");
        ASSERT_TRUE(WaitFor([&] { return WideControlText(editor, IDC_NOTES) == notesTyped; }));
        ASSERT_NO_FATAL_FAILURE(okAndStored(editor, added));
    }
    MEET("A added an entry of five fields");
    if (OnDesk(DeskB)) {
        // Shown with no input at all: the row, then every field in the editor.
        ASSERT_TRUE(WaitFor([&] { return rowOf(description) >= 0; })) << "B does not show A's entry";
        int row = rowOf(description);
        EXPECT_EQ(WideOf(user), WideListCellText(app->list, row, 1));
        EXPECT_EQ(PasswordMask, ListCellText(app->list, row, 2));
        HWND editor = openEditor(description);
        ASSERT_TRUE(editor);
        EXPECT_EQ(WideOf(description), WideControlText(editor, IDC_DESCRIPTION));
        EXPECT_EQ(WideOf(user), WideControlText(editor, IDC_USERNAME));
        EXPECT_EQ(WideOf(password), WideControlText(editor, IDC_PASSWORD));
        EXPECT_EQ(WideOf(webAddress), WideControlText(editor, IDC_ENTRYWEBADDRESS));
        EXPECT_EQ(notesTyped, WideControlText(editor, IDC_NOTES));
        // B's person adds a line at the end of the notes.
        ASSERT_TRUE(BringToForeground(editor));
        ASSERT_TRUE(FocusControl(editor, IDC_NOTES));
        HWND notes = GetDlgItem(editor, IDC_NOTES);
        // The caret at the end, once the focus has come with all selected.
        const LRESULT end = (LRESULT)notesTyped.size();
        ASSERT_TRUE(WaitFor([&] {
            SendMessageW(notes, EM_SETSEL, end, end);
            return SendMessageW(notes, EM_GETSEL, 0, 0) == MAKELRESULT(end, end);
        }, 3000)) << "the caret is not at the end of the notes";
        PressKey(VK_RETURN);
        TypeText("edited on B");
        ASSERT_TRUE(WaitFor([&] { return WideControlText(editor, IDC_NOTES) == notesEdited; }))
            << "the notes hold " << WideControlText(editor, IDC_NOTES).size() << " units, not "
            << notesEdited.size();
        ASSERT_NO_FATAL_FAILURE(okAndStored(editor, edited));
    }
    MEET("B edited the notes");
    if (OnDesk(DeskA)) {
        // The list shows the same rows; the editor, once the safe is read
        // again, the notes as B left them.
        std::wstring shown;
        EXPECT_TRUE(WaitFor([&] {
            HWND editor = openEditor(description);
            if (!editor) return false;
            shown = WideControlText(editor, IDC_NOTES);
            ClickButton(editor, IDCANCEL);
            return WaitForWindowGone(editor) && shown == notesEdited;
        }, 30000)) << "A's editor shows notes of " << shown.size() << " units, not " << notesEdited.size()
                   << "; open:" << [&] {
                          std::string titles;
                          for (HWND w : VisibleWindowsOf(app->pid)) titles += " \"" + WindowText(w) + "\"";
                          return titles;
                      }();
        EXPECT_EQ(3, ListRowCount(app->list));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "B's edit was taken for a loss";
        EXPECT_TRUE(stored({bank, mail, edited}, &inFile)) << "each entry once, with all five fields\n"
                                                          << Describe(inFile);
        EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
    }
}

}  // namespace
