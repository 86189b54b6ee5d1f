// One safe on two computers through a sync client: each desk (a Wine session
// of its own, as in twodesks_test.cpp) runs the program from its own folder,
// and a stand-in sync client, run by desk A, carries the safe between the two
// folders, leaves conflict copies when both changed, and can put an older
// version back. Whatever it does, every entry either desk showed ends up in
// both safes. tests/e2e/twodesks.sh starts both desks.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <set>

#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/driver_syncclient.h"
#include "tests/e2e/hushcabinet.h"

namespace {

// The status bar's last part, after the key's, where its notes go.
const int NotePart = 4;

const Entry Bank = MakeEntry("Bank", "alice01", "b4nk!");
const Entry Mail = MakeEntry("Mail", "alice@mail", "m41l");
const Entry Shop = MakeEntry("Shop", "al", "sh0p");
const std::vector<Entry> Three = {Bank, Mail, Shop};
const char MissingEntriesCaption[] = "Entries missing";
// Long enough for a few rounds of carrying, merging and carrying back.
const int ConvergeMs = 60000;

bool firstTestOfTheRun = true;

class SyncedDesks : public HushcabinetTest {
protected:
    void SetUp() override {
        meeting.Begin();
        int firstWait = firstTestOfTheRun ? FirstMeetTimeoutMs : MeetTimeoutMs;
        firstTestOfTheRun = false;
        // As for two desks on one folder: B first, then A makes the test's
        // folder afresh; then each desk takes a folder of its own in it.
        if (OnDesk(DeskB)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Met("B is set up", firstWait));
        if (OnDesk(DeskA)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Met("the folder is ready"));
        if (OnDesk(DeskB)) snapCount = 50;
        ASSERT_TRUE(TakeDeskFolder(&otherDir));
        ASSERT_TRUE(Met("each desk has its folder"));
    }
    void TearDown() override {
        client.Stop();
        if (HasFailure()) meeting.Fail();
        HushcabinetTest::TearDown();
    }

    ::testing::AssertionResult Met(const char* step, int timeoutMs = MeetTimeoutMs) {
        ::testing::AssertionResult met = meeting.Meet(step, timeoutMs);
        if (!met) meeting.Fail();
        return met;
    }

    // Desk A writes the safe and starts the client, which carries it to B;
    // both log in as alice. With strongCosts, the safe has a strong key.
    void StartBoth(App** app, ConflictNaming naming = ConflictedCopyNaming, const char* strongCosts = NULL) {
        if (OnDesk(DeskA)) {
            ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Three, strongCosts));
            ASSERT_TRUE(client.Start(dir, otherDir, "alice", naming));
        }
        ASSERT_TRUE(WaitFor([&] { return FileExists(SafePath("alice")); }));
        ASSERT_TRUE(Met("the safe is in both folders"));
        *app = NewApp();
        ASSERT_TRUE(StartLoggedIn(*app, "alice", "pw", 3));
        ASSERT_TRUE(Met("both are logged in"));
    }

    std::vector<Entry> Stored() {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
        return stored;
    }

    ::testing::AssertionResult Add(const App& app, const Entry& entry) {
        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true, 30000);
        if (!editor) return ::testing::AssertionFailure() << "no editor";
        return FillEditorAndOk(editor, entry);
    }

    // Desk A keeps the safe's bytes as they are in original and adds
    // entry; both wait until they hold it.
    void AddOnAKeepingTheVersionBefore(const App& app, const Entry& entry, std::string* original) {
        if (OnDesk(DeskA)) {
            ASSERT_TRUE(ReadWholeFile(SafePath("alice"), original));
            ASSERT_TRUE(Add(app, entry));
            ASSERT_TRUE(SettleWithNoDialog(app));
        }
        EXPECT_TRUE(Holds(app, {Bank, Mail, Shop, entry}));
        ASSERT_TRUE(Met("A's add is on both"));
    }

    int RowOf(const App& app, const std::string& description) {
        std::vector<Row> rows = ListRows(app.list, 1);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == description) return (int)i;
        return -1;
    }

    ::testing::AssertionResult Edit(const App& app, const std::string& description, const Entry& entry) {
        int row = RowOf(app, description);
        if (row < 0 || !ClickListRow(app.list, row)) return ::testing::AssertionFailure() << "no row " << description;
        PostCommand(app.main, CmdEditEntry);
        HWND editor = WaitForEditor(app, false, 30000);
        if (!editor) return ::testing::AssertionFailure() << "no editor";
        return FillEditorAndOk(editor, entry);
    }

    ::testing::AssertionResult Delete(const App& app, const std::string& description) {
        int row = RowOf(app, description);
        if (row < 0 || !ClickListRow(app.list, row)) return ::testing::AssertionFailure() << "no row " << description;
        PostCommand(app.main, CmdDeleteEntries);
        return AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES);
    }

    // The entries of a file beside the safe.
    std::vector<Entry> Beside(const std::string& name) {
        std::vector<Entry> held;
        DumpSafe(JoinPath(dir, name), "pw", &held);
        return held;
    }

    // The merged copies beside the safe.
    int MergedCopies() {
        int n = 0;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(JoinPath(dir, "alice.conflict-*.bak").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return 0;
        do ++n;
        while (FindNextFileA(search, &found));
        FindClose(search);
        return n;
    }

    // Answers Yes to a question whether to bring back entries a sync client
    // left out, as the person whose entries they are does; true when there
    // was one.
    bool BringBackWhenAsked(const App& app) {
        HWND question = WaitForMessageBox(app.pid, MissingEntriesCaption, 0);
        if (!question || !AnswerMessageBox(question, IDYES)) return false;
        ++broughtBack;
        return true;
    }

    // Until the list and this desk's safe both hold exactly entries, and no
    // conflict copy is left to merge but leftAlone; with answering,
    // questions about entries to bring back are answered Yes meanwhile.
    ::testing::AssertionResult Holds(const App& app, const std::vector<Entry>& entries, bool answering = false,
                                     const std::string& leftAlone = "") {
        // Counted: an entry changed on both desks is shown twice.
        std::multiset<std::string> names;
        for (const Entry& entry : entries) names.insert(entry[0]);
        bool done = WaitFor(
            [&] {
                if (answering) BringBackWhenAsked(app);
                std::multiset<std::string> shown;
                for (const Row& row : ListRows(app.list, 1)) shown.insert(row[0]);
                std::vector<Entry> stored;
                return shown == names && (int)names.size() == ListRowCount(app.list) &&
                       DumpSafe(SafePath("alice"), "pw", &stored) == 0 && SameEntries(entries, stored) &&
                       ConflictCopiesLeft(leftAlone).empty();
            },
            ConvergeMs);
        if (done) return ::testing::AssertionSuccess();
        std::vector<Entry> stored;
        DumpSafe(SafePath("alice"), "pw", &stored);
        std::string shown;
        for (const Row& row : ListRows(app.list, 1)) shown += " \"" + row[0] + "\"";
        return ::testing::AssertionFailure() << "the list shows" << shown << "; the safe holds "
                                             << Describe(stored) << "; copies left: " << ConflictCopiesLeft(leftAlone);
    }

    // The names in this desk's folder that a sync client gives conflict copies.
    std::string ConflictCopiesLeft(const std::string& leftAlone = "") {
        std::string left;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(JoinPath(dir, "alice?*.SAFE").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return left;
        do {
            std::string name = found.cFileName;
            if (name != "alice.SAFE" && name != leftAlone) left += " \"" + name + "\"";
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return left;
    }

    // Desk A changes Bank's password and deletes Mail while desk B adds
    // Card, the client carrying nothing; then it carries again. With
    // strongCosts, in a strong safe.
    void EditAndDeleteAgainstAnAdd(const char* strongCosts) {
        App* app = NULL;
        ASSERT_NO_FATAL_FAILURE(StartBoth(&app, ConflictedCopyNaming, strongCosts));
        if (OnDesk(DeskA)) client.Pause();
        ASSERT_TRUE(Met("the client carries nothing"));
        const Entry newBank = MakeEntry("Bank", "alice01", "n3w-b4nk"), card = MakeEntry("Card", "c", "c4rd");
        if (OnDesk(DeskA)) {
            ASSERT_TRUE(Edit(*app, "Bank", newBank));
            ASSERT_TRUE(WaitFor([&] { return SameEntries({newBank, Mail, Shop}, Stored()); }));
            ASSERT_TRUE(Delete(*app, "Mail"));
        } else {
            ASSERT_TRUE(Add(*app, card));
        }
        ASSERT_TRUE(SettleWithNoDialog(*app));
        ASSERT_TRUE(Met("A edited and deleted, B added"));
        if (OnDesk(DeskA)) client.Resume();
        // Bank once, under its new password; the deleted entry does not come back.
        EXPECT_TRUE(Holds(*app, {newBank, Shop, card}));
        EXPECT_TRUE(SettleWithNoDialog(*app)) << "nothing to ask";
        EXPECT_FALSE(FileExists(JoinPath(dir, "alice.kept-1.bak")));
        if (strongCosts) {
            EXPECT_TRUE(IsStrongSafe(SafePath("alice")));
        }
        ASSERT_TRUE(Met("both hold the edit, the delete and the add"));
        EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    }

    DeskMeeting meeting;
    int broughtBack = 0;
    SyncClient client;    // desk A's
    std::string otherDir;  // the other desk's folder
};

#define MEET(step) ASSERT_TRUE(Met(step))

Entry Mine(const std::string& what) { return MakeEntry(what + " " + DeskName(ThisDesk()), "u", "p"); }
Entry Theirs(Desk desk, const std::string& what) { return MakeEntry(what + " " + DeskName(desk), "u", "p"); }

// ---- Conflict copies --------------------------------------------------------------

// Each of three clients' ways of naming a conflict copy.
class ConflictCopies : public SyncedDesks, public ::testing::WithParamInterface<ConflictNaming> {};

TEST_P(ConflictCopies, AnAddOnEachDeskWhileNothingIsCarriedEndsInBothSafes) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app, GetParam()));
    if (OnDesk(DeskA)) client.Pause();
    MEET("the client carries nothing");
    ASSERT_TRUE(Add(*app, Mine("From")));
    ASSERT_TRUE(SettleWithNoDialog(*app));
    MEET("each desk added one");
    if (OnDesk(DeskA)) client.Resume();
    std::vector<Entry> all = {Bank, Mail, Shop, Theirs(DeskA, "From"), Theirs(DeskB, "From")};
    EXPECT_TRUE(Holds(*app, all));
    EXPECT_TRUE(SettleWithNoDialog(*app)) << "nothing to ask: the conflict copy brought it in";
    if (OnDesk(DeskA)) {
        EXPECT_GE(client.Conflicts(), 1);
        EXPECT_TRUE(FileExists(JoinPath(dir, "alice.conflict-1.bak"))) << "merged, then set aside";
    }
    MEET("both hold both adds");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

INSTANTIATE_TEST_SUITE_P(AsThreeClientsNameThem, ConflictCopies,
                         ::testing::Values(ConflictedCopyNaming, SyncConflictNaming, MachineNaming));

TEST_F(SyncedDesks, ConflictCopiesThatOpenAreMergedAndOneUnderAnotherPasswordIsLeftAlone) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry kite = MakeEntry("Kite", "kim", "k6"), zoo = MakeEntry("Zoo", "zed", "z4");
    const std::string other = "alice-HOMEPC.SAFE";
    HWND bar = FindStatusBar(app->main);
    ASSERT_TRUE(bar);
    if (OnDesk(DeskA)) {
        // Left while desk A was logged out, so that its log-in finds all
        // three at once.
        PostCommand(app->main, CmdLogOut);
        ASSERT_TRUE(WaitForLoggedIn(*app, false));
        // Each made on the version both desks had, as another desk's.
        ASSERT_TRUE(CreateSafe(JoinPath(dir, "alice (conflicted copy 2026-12-21).SAFE"), "pw", {Bank, Mail, Shop, kite}));
        ASSERT_TRUE(
            CreateSafe(JoinPath(dir, "alice.sync-conflict-20261221-143000-ABCDEFG.SAFE"), "pw", {Bank, Mail, Shop, zoo}));
        ASSERT_TRUE(CreateSafe(JoinPath(dir, other), "another", {MakeEntry("Secret", "s", "s")}));
        HWND login = OpenLoginDialog(*app);
        ASSERT_TRUE(login);
        ASSERT_TRUE(LogInThroughDialog(*app, login, "alice", "pw"));
        EXPECT_TRUE(WaitFor([&] { return StatusPartText(bar, NotePart).find("left alone") != std::string::npos; }))
            << DescribeStatus(bar);
        std::string note = StatusPartText(bar, NotePart);
        EXPECT_NE(std::string::npos, note.find("1 entry came in from alice (conflicted copy 2026-12-21).SAFE")) << note;
        EXPECT_NE(std::string::npos,
                  note.find("1 entry came in from alice.sync-conflict-20261221-143000-ABCDEFG.SAFE"))
            << note;
        EXPECT_NE(std::string::npos, note.find(other + " does not open with your master password and is left alone"))
            << note;
        EXPECT_TRUE(FileExists(JoinPath(dir, "alice.conflict-1.bak")));
        EXPECT_TRUE(FileExists(JoinPath(dir, "alice.conflict-2.bak")));
        EXPECT_TRUE(FileExists(JoinPath(dir, other))) << "left where it was";
    }
    MEET("A merged the copies");
    std::vector<Entry> all = {Bank, Mail, Shop, kite, zoo};
    std::set<std::string> names;
    for (const Entry& entry : all) names.insert(entry[0]);
    EXPECT_TRUE(WaitFor(
        [&] {
            std::vector<Entry> stored;
            return DumpSafe(SafePath("alice"), "pw", &stored) == 0 && SameEntries(all, stored) &&
                   ListRowCount(app->list) == 5;
        },
        ConvergeMs))
        << Describe(Stored());
    EXPECT_TRUE(SettleWithNoDialog(*app));
    MEET("both hold the merged entries");
    // Named once only: a later look, which shows B's next add, does not
    // name it again.
    const Entry club = MakeEntry("Club", "member", "cl4b");
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(Add(*app, club));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    all.push_back(club);
    EXPECT_TRUE(Holds(*app, all, false, other));
    if (OnDesk(DeskA)) {
        std::string note = StatusPartText(bar, NotePart);
        EXPECT_EQ(0u, note.find("Updated with changes made elsewhere at ")) << note;
        EXPECT_EQ(std::string::npos, note.find("left alone")) << note;
        EXPECT_TRUE(FileExists(JoinPath(dir, other)));
    }
    MEET("both checked");
}

// ---- Many adds at once --------------------------------------------------------

TEST_F(SyncedDesks, ManyAddsOnBothDesksWhileTheClientCarriesAreAllKept) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const int each = 10;
    std::vector<Entry> all = Three;
    for (Desk desk : {DeskA, DeskB})
        for (int i = 1; i <= each; ++i) all.push_back(Theirs(desk, "Site " + std::to_string(i)));
    MEET("both are ready to add");
    // The client may carry a version over a save it did not see yet, as
    // clients do; the program then asks whether to bring back what it lost.
    for (int i = 1; i <= each; ++i) {
        SCOPED_TRACE(i);
        BringBackWhenAsked(*app);
        ASSERT_TRUE(Add(*app, Mine("Site " + std::to_string(i))));
    }
    EXPECT_TRUE(Holds(*app, all, true));
    EXPECT_TRUE(SettleWithNoDialog(*app));
    printf("desk %s brought entries back %d times\n", DeskName(ThisDesk()), broughtBack);
    MEET("both hold all adds");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

// ---- An older version put back -----------------------------------------------

TEST_F(SyncedDesks, AnOlderVersionPutBackKeepsTheNewerAndOffersEachDeskItsOwnBack) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    std::string original;
    const Entry fromA = Theirs(DeskA, "From"), fromB = Theirs(DeskB, "From");
    ASSERT_NO_FATAL_FAILURE(AddOnAKeepingTheVersionBefore(*app, fromA, &original));
    if (OnDesk(DeskB)) {
        ASSERT_TRUE(Add(*app, fromB));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    const std::vector<Entry> newer = {Bank, Mail, Shop, fromA, fromB};
    EXPECT_TRUE(Holds(*app, newer));
    MEET("B's add is on both");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(client.PutBack(original));
    }
    MEET("the client put the first version back");
    // Each desk keeps the version it knew and asks about its own entry, and
    // says why.
    const std::string question = "The safe as it is now lacks 1 entry that you added or changed here: \"From " +
                                 std::string(DeskName(ThisDesk())) +
                                 "\".\r\nAn older version of the safe was put back in its place.\r\n"
                                 "If not brought back, it is kept in alice.kept-1.bak.\r\n\r\nBring it back?";
    ASSERT_TRUE(WaitForMessageBox(app->pid, MissingEntriesCaption));
    // Neither answers before both have seen the version put back: an answer
    // saves, and the client would carry that save to a desk that had not
    // looked yet, which then sees another desk's version, not an older one.
    MEET("each desk asks");
    // While it asks, the version it knew is the newest backup, whole, and in
    // a file of its own that no save moves on.
    for (const char* name : {"alice.1.bak", "alice.kept-1.bak"}) {
        std::vector<Entry> held;
        EXPECT_EQ(0, DumpSafe(JoinPath(dir, name), "pw", &held)) << name;
        EXPECT_TRUE(SameEntries(newer, held)) << name << ": " << Describe(held);
    }
    // One desk after the other: a client carries a version by reading the
    // other folder's safe and then putting its own in place, so a save that
    // lands in between is replaced unseen, and that desk rightly asks again.
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(AnswerQuestion(*app, app->main, MissingEntriesCaption, question.c_str(), IDYES));
        EXPECT_TRUE(WaitFor([&] {
            std::vector<Entry> stored = Stored();
            return std::find(stored.begin(), stored.end(), fromA) != stored.end();
        })) << "brought back and saved";
    }
    MEET("A answered");
    if (OnDesk(DeskB)) {
        EXPECT_TRUE(AnswerQuestion(*app, app->main, MissingEntriesCaption, question.c_str(), IDYES));
    }
    EXPECT_TRUE(Holds(*app, newer));
    EXPECT_TRUE(SettleWithNoDialog(*app)) << "asked once";
    EXPECT_FALSE(FileExists(JoinPath(dir, "alice.kept-1.bak"))) << "brought back: no file of their own";
    MEET("both hold the newer version again");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

// ---- Merges against the version both came from -------------------------------

TEST_F(SyncedDesks, AnEditAndADeleteOnOneDeskAndAnAddOnTheOtherAllHoldWithNoQuestion) {
    EditAndDeleteAgainstAnAdd(NULL);
}

// A strong safe's entries carry ids, change times and the records of
// deleted ones: the merge matches them by id.
TEST_F(SyncedDesks, InAStrongSafeAnEditAndADeleteOnOneDeskAndAnAddOnTheOtherAllHoldWithNoQuestion) {
    EditAndDeleteAgainstAnAdd(QuickStrongCosts);
}

TEST_F(SyncedDesks, TheSameEntryChangedOnBothDesksKeepsBothAndSaysWhichCameIn) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    if (OnDesk(DeskA)) client.Pause();
    MEET("the client carries nothing");
    const Entry bankA = MakeEntry("Bank", "alice01", "fr0m-A"), bankB = MakeEntry("Bank", "alice01", "fr0m-B");
    ASSERT_TRUE(Edit(*app, "Bank", OnDesk(DeskA) ? bankA : bankB));
    ASSERT_TRUE(SettleWithNoDialog(*app));
    MEET("each desk changed Bank");
    if (OnDesk(DeskA)) client.Resume();
    // Each desk is told once, naming the entry and the copy the other's came from.
    HWND told = WaitForMessageBox(app->pid, "Nimbrook Hushcabinet 1.0", ConvergeMs);
    ASSERT_TRUE(told);
    std::string text = ReadMessageBox(told).text;
    // Desk B's own version is the copy there, moved aside for A's.
    std::string lead = std::string("\"Bank\" was changed here and on another desk.\r\nBoth versions are kept; ") +
                       (OnDesk(DeskA) ? "the other desk's came from " : "yours came back from ") +
                       "alice (conflicted copy 2026-12-21 ";
    EXPECT_EQ(0u, text.find(lead)) << text;
    ASSERT_TRUE(AnswerMessageBox(told, IDOK));
    EXPECT_TRUE(Holds(*app, {bankA, Mail, Shop, bankB}));
    EXPECT_TRUE(SettleWithNoDialog(*app)) << "told once";
    MEET("both hold both versions of Bank");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

TEST_F(SyncedDesks, TwentyConflictCopiesLeaveAtMostTheThreeNewestMergedCopies) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    std::vector<Entry> all = Three;
    for (int i = 1; i <= 20; ++i) all.push_back(MakeEntry("Copy " + std::to_string(i), "u", "p"));
    if (OnDesk(DeskA)) {
        // Each as another desk's version would be: what this desk has, and one more.
        for (int i = 1; i <= 20; ++i) {
            SCOPED_TRACE(i);
            std::vector<Entry> copy(all.begin(), all.begin() + 3 + i);
            std::string name = ConflictCopyName("alice", ConflictedCopyNaming, 100 + i);
            ASSERT_TRUE(CreateSafe(JoinPath(dir, name), "pw", copy));
            ASSERT_TRUE(WaitFor([&] { return !FileExists(JoinPath(dir, name)); }, ConvergeMs)) << "merged";
            // Set aside first, the oldest removed once the safe is saved.
            EXPECT_TRUE(WaitFor([&] { return MergedCopies() <= 3; })) << MergedCopies();
        }
    }
    EXPECT_TRUE(Holds(*app, all));
    EXPECT_TRUE(SettleWithNoDialog(*app));
    if (OnDesk(DeskA)) {
        EXPECT_TRUE(WaitFor([&] { return MergedCopies() == 3; })) << MergedCopies();
    }
    MEET("both hold every copy's entry");
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
}

TEST_F(SyncedDesks, NoKeepsTheEntriesInAFileOfTheirOwnThroughFourMoreSaves) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    std::string original;
    const Entry fromA = Theirs(DeskA, "From");
    ASSERT_NO_FATAL_FAILURE(AddOnAKeepingTheVersionBefore(*app, fromA, &original));
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(client.PutBack(original));
        const std::string question =
            "The safe as it is now lacks 1 entry that you added or changed here: \"From A\".\r\n"
            "An older version of the safe was put back in its place.\r\n"
            "If not brought back, it is kept in alice.kept-1.bak.\r\n\r\nBring it back?";
        EXPECT_TRUE(AnswerQuestion(*app, app->main, MissingEntriesCaption, question.c_str(), IDNO));
        HWND bar = FindStatusBar(app->main);
        EXPECT_TRUE(WaitFor([&] {
            return StatusPartText(bar, NotePart).find("Your entries the safe lacks are kept in alice.kept-1.bak") !=
                   std::string::npos;
        })) << DescribeStatus(bar);
        for (int i = 1; i <= 4; ++i) {
            ASSERT_TRUE(Add(*app, Mine("Later " + std::to_string(i))));
            ASSERT_TRUE(SettleWithNoDialog(*app));
        }
        std::vector<Entry> kept = Beside("alice.kept-1.bak");
        EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), fromA)) << Describe(kept);
    }
    std::vector<Entry> now = Three;
    for (int i = 1; i <= 4; ++i) now.push_back(Theirs(DeskA, "Later " + std::to_string(i)));
    EXPECT_TRUE(Holds(*app, now));
    EXPECT_TRUE(SettleWithNoDialog(*app));
    MEET("both hold the safe without it");
    if (OnDesk(DeskA)) {
        std::vector<Entry> kept = Beside("alice.kept-1.bak");
        EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), fromA)) << "still kept: " << Describe(kept);
    }
}

TEST_F(SyncedDesks, AnAddThenALogOutAndInThenAnOlderVersionPutBackIsAskedAbout) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    std::string original;
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &original));
    }
    MEET("both are ready");
    const Entry added = Theirs(DeskA, "Added");
    if (OnDesk(DeskA)) {
        // The add is saved, the user logs out and in again, and the client
        // puts the version before the add back, as soon as it can.
        ASSERT_TRUE(Add(*app, added));
        ASSERT_TRUE(WaitFor([&] { return Stored().size() == 4; }));
        PostCommand(app->main, CmdLogOut);
        ASSERT_TRUE(WaitForLoggedIn(*app, false));
        HWND login = OpenLoginDialog(*app);
        ASSERT_TRUE(login);
        ASSERT_TRUE(LogInThroughDialog(*app, login, "alice", "pw"));
        ASSERT_TRUE(client.PutBack(original));
        const std::string question =
            "The safe as it is now lacks 1 entry that you added or changed here: \"Added A\".\r\n"
            "An older version of the safe was put back in its place.\r\n"
            "If not brought back, it is kept in alice.kept-1.bak.\r\n\r\nBring it back?";
        EXPECT_TRUE(AnswerQuestion(*app, app->main, MissingEntriesCaption, question.c_str(), IDYES));
    }
    EXPECT_TRUE(Holds(*app, {Bank, Mail, Shop, added}));
    EXPECT_TRUE(SettleWithNoDialog(*app));
    MEET("both hold the add");
}

TEST_F(SyncedDesks, ACopyLeftWhileTheProgramWasClosedIsMergedAgainstTheVersionKeptOverTheRestart) {
    App* app = NULL;
    ASSERT_NO_FATAL_FAILURE(StartBoth(&app));
    const Entry kite = MakeEntry("Kite", "kim", "k6");
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(Exit(app));
        // Another desk deleted Mail and added Kite on the version both had.
        ASSERT_TRUE(CreateSafe(JoinPath(dir, "alice (conflicted copy 2026-12-22).SAFE"), "pw", {Bank, Shop, kite}));
        app = NewApp();
        ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 3));
        HWND bar = FindStatusBar(app->main);
        EXPECT_TRUE(WaitFor([&] {
            return StatusPartText(bar, NotePart).find("1 entry came in from alice (conflicted copy 2026-12-22).SAFE, "
                                                      "1 deleted or changed there went") != std::string::npos;
        })) << DescribeStatus(bar);
    }
    EXPECT_TRUE(Holds(*app, {Bank, Shop, kite}));
    EXPECT_TRUE(SettleWithNoDialog(*app));
    MEET("both hold the copy's delete and add");
}

}  // namespace
