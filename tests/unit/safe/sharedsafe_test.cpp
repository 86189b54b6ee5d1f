// Saves of a safe that someone else changes meanwhile, on real files: each
// kind of change of the user's against each kind of change made elsewhere,
// the lock, the retries while another program holds the file, and the
// backups of earlier versions.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "safe/backups.h"
#include "safe/conflictcopy.h"
#include "safe/entrysets.h"
#include "safe/fileio.h"
#include "safe/passwordrefusal.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/safelock.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"
#include "tests/unit/safe/codec_support.h"

namespace {

// A clock that moves only when the code under test pauses, so that waits of
// many seconds take none. A pause may also change the world.
uint32_t fakeNow = 0;
// The sum of all pauses since a test last set it to 0. It is kept apart from fakeNow so that a
// test can measure one wait without turning the clock back under the code.
uint32_t pausedMs = 0;
// Called after both counters have moved, so a hook that compares pausedMs sees the pause that has
// just ended.
std::function<void()> onPause;
uint32_t FakeMilliseconds() { return fakeNow; }
void FakePause(uint32_t ms) {
    fakeNow += ms;
    pausedMs += ms;
    if (onPause) onPause();
}

// An entry is one string of tab-separated fields. The first field is what the lists of lost edits
// name, so an edit of E1 that finds E1 gone is reported as "Bank". E1Mine and E1Theirs differ from
// E1 in the last field only.
const std::string E1 = "Bank\talice\tb1", E2 = "Mail\tal\tm2", E3 = "Shop\tal\ts3";
const std::string E1Mine = "Bank\talice\tmine", E1Theirs = "Bank\talice\ttheirs";
const std::string X = "Forum\tme\tx", Y = "Club\tmember\ty";
const Entries Base = {E1, E2, E3};

struct SharedSafeTest : ::testing::Test {
    ScratchDir scratch;
    std::string safe = scratch.File("alice.SAFE");
    StringList entries;  // the user's, as the program holds them
    // The changes not yet saved, in the order they were made. A save that finds another version in
    // the file makes them again on that version, so the order matters.
    ChangeList pending;
    // Identifies the version of the file that entries came from. A save compares the file with it
    // to tell whether someone else has written since, and renews it, so that the next save
    // recognises its own bytes.
    SafeDigest known;

    // The two tables of operations are global and tests replace single functions in them. Each
    // test therefore starts from the platform's own set, with only the clock and the pause
    // replaced.
    void SetUp() override {
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
        TheShareOps.milliseconds = FakeMilliseconds;
        TheShareOps.pause = FakePause;
        fakeNow = 1000;
        pausedMs = 0;
        onPause = nullptr;
    }
    // The hook has to go as well: the lambdas stored in it refer to local variables of the test
    // that has just ended.
    void TearDown() override {
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
        onPause = nullptr;
    }

    void Write(const Entries& content, const char* password = "pw") {
        StringList list;
        FillList(list, content);
        ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, password));
    }
    // The safe's entries; false when it does not open with password.
    bool Read(Entries* content, const std::string& path, const char* password = "pw") {
        StringList list;
        if (!LoadSafeFile(path.c_str(), password, true, list)) return false;
        *content = ListItems(list);
        return true;
    }
    Entries Stored(const char* password = "pw") {
        Entries content;
        EXPECT_TRUE(Read(&content, safe, password)) << "the safe does not open with " << password;
        return content;
    }
    void LogIn(const Entries& content) {
        Write(content);
        uint32_t dropped = 99;
        ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped));
        ASSERT_EQ(0u, dropped);
    }
    // A change of the user's: made on the entries in memory and pending.
    void Make(SafeChange* change) {
        ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
        ASSERT_TRUE(pending.Push(change));
    }
    CommitResult Commit(const char* writePassword = "pw", StringList* lost = nullptr,
                        bool* rebased = nullptr, bool* withoutLock = nullptr) {
        SafeCommit commit;
        commit.path = safe.c_str();
        commit.readPassword = "pw";
        commit.writePassword = writePassword;
        commit.entries = &entries;
        commit.pending = &pending;
        commit.known = &known;
        commit.lostEdits = lost;
        CommitResult result = CommitSharedSafe(commit);
        if (rebased) *rebased = commit.rebased;
        if (withoutLock) *withoutLock = commit.withoutLock;
        if (result == CommitSaved) pending.Clear();
        return result;
    }
    std::string Companion(const char* suffix) {
        char path[PathBufferSize];
        EXPECT_TRUE(SafeCompanionPath(safe.c_str(), suffix, path));
        return path;
    }
};

// ---- Each kind of change against each kind of change elsewhere --------------

enum OtherKind { OtherNothing, OtherAdd, OtherEdit, OtherDelete, OtherPassword, OtherGone };
const char* const OtherNames[] = {"nothing", "added Y", "edited E1", "deleted E1",
                                  "new master password", "safe deleted"};

void ChangeElsewhere(SharedSafeTest* t, OtherKind kind) {
    switch (kind) {
    case OtherNothing: break;
    case OtherAdd: t->Write({E1, E2, E3, Y}); break;
    case OtherEdit: t->Write({E1Theirs, E2, E3}); break;
    case OtherDelete: t->Write({E2, E3}); break;
    case OtherPassword: t->Write(Base, "theirs"); break;
    case OtherGone: ASSERT_TRUE(PlatformFileOps.removeFile(t->safe.c_str(), nullptr)); break;
    }
}

struct MineCase {
    const char* name;
    std::function<SafeChange*()> change;  // null: only the master password changes
    const char* writePassword;
    // The safe afterwards, for each kind of change elsewhere; results[4] is
    // unused (nothing is written over another master password).
    Entries results[6];
    // The first fields of the entries whose edit no longer found its original, again for each
    // OtherKind. An empty initializer leaves all six lists empty.
    std::vector<std::string> lost[6];
};

TEST_F(SharedSafeTest, EachKindOfChangeOnEachKindOfChangeElsewhere) {
    StringList deleteE1;
    FillList(deleteE1, {E1});
    const MineCase mine[] = {
        {"add X", [] { return NewAddChange(X.c_str()); }, "pw",
         {{E1, E2, E3, X}, {E1, E2, E3, Y, X}, {E1Theirs, E2, E3, X}, {E2, E3, X}, {}, {E1, E2, E3, X}},
         {}},
        {"edit E1", [] { return NewReplaceChange(E1.c_str(), E1Mine.c_str()); }, "pw",
         {{E1Mine, E2, E3}, {E1Mine, E2, E3, Y}, {E1Theirs, E2, E3, E1Mine}, {E2, E3, E1Mine}, {},
          {E1Mine, E2, E3}},
         {{}, {}, {"Bank"}, {"Bank"}, {}, {}}},
        {"delete E1", [&] { return NewDeleteChange(deleteE1); }, "pw",
         {{E2, E3}, {E2, E3, Y}, {E1Theirs, E2, E3}, {E2, E3}, {}, {E2, E3}},
         {}},
        // A new master password is applied to the entries as they are now.
        {"new master password", nullptr, "new",
         {Base, {E1, E2, E3, Y}, {E1Theirs, E2, E3}, {E2, E3}, {}, Base},
         {}},
    };
    for (const MineCase& m : mine) {
        for (int other = OtherNothing; other <= OtherGone; ++other) {
            SCOPED_TRACE(std::string(m.name) + " on " + OtherNames[other]);
            entries.Truncate(0);
            pending.Clear();
            for (const char* b : {".1.bak", ".2.bak", ".3.bak"}) PlatformFileOps.removeFile(Companion(b).c_str(), nullptr);
            LogIn(Base);
            if (m.change) Make(m.change());
            ChangeElsewhere(this, (OtherKind)other);
            std::string before = ReadWholeFile(safe);

            StringList lost;
            bool rebased = false;
            CommitResult result = Commit(m.writePassword, &lost, &rebased);
            if (other == OtherPassword) {
                // Nothing is written over a safe under another password.
                EXPECT_EQ(CommitOtherPassword, result);
                EXPECT_TRUE(ReadWholeFile(safe) == before);
                EXPECT_EQ(m.change ? 1u : 0u, pending.count) << "the change stays unsaved";
                continue;
            }
            ASSERT_EQ(CommitSaved, result);
            EXPECT_EQ(m.results[other], Stored(m.writePassword));
            // The list shows what was written.
            EXPECT_EQ(m.results[other], ListItems(entries));
            EXPECT_EQ(m.lost[other], ListItems(lost));
            EXPECT_EQ(other != OtherNothing && other != OtherGone, rebased);
            // The replaced file is the newest backup, whoever wrote it; a safe
            // that already held the result was not written at all.
            std::string bytes;
            if (other == OtherGone) {
                EXPECT_FALSE(ReadWholeFile(Companion(".1.bak"), &bytes));
            } else if (ReadWholeFile(safe) == before) {
                EXPECT_FALSE(m.change == nullptr && strcmp(m.writePassword, "pw") != 0);
                EXPECT_FALSE(ReadWholeFile(Companion(".1.bak"), &bytes));
            } else {
                EXPECT_TRUE(ReadWholeFile(Companion(".1.bak")) == before);
            }
            // The next save finds the bytes it wrote and needs no rebase.
            EXPECT_EQ(CommitSaved, Commit(m.writePassword, &lost, &rebased));
            EXPECT_FALSE(rebased);
        }
    }
}

// Shows the replay step by step on {E1Theirs, E3}: X is appended, X becomes Y in its place, and
// the edit of E1 finds no E1, so E1Mine goes to the end. In another order the second change would
// not find X.
TEST_F(SharedSafeTest, SeveralUnsavedChangesAreMadeInOrder) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    Make(NewReplaceChange(X.c_str(), Y.c_str()));
    Make(NewReplaceChange(E1.c_str(), E1Mine.c_str()));
    Write({E1Theirs, E3});
    StringList lost;
    ASSERT_EQ(CommitSaved, Commit("pw", &lost));
    EXPECT_EQ((Entries{E1Theirs, E3, Y, E1Mine}), Stored());
    EXPECT_EQ((Entries{"Bank"}), ListItems(lost));
    EXPECT_EQ(0u, pending.count);
}

// With nothing pending, a save amounts to loading the safe again: entries take over the other
// version and the file is left as it is.
TEST_F(SharedSafeTest, NothingUnsavedNeverWritesOverAChangeElsewhere) {
    LogIn(Base);
    Write({E1Theirs, E2});
    std::string theirs = ReadWholeFile(safe);
    bool rebased = false;
    EXPECT_EQ(CommitSaved, Commit("pw", nullptr, &rebased));
    EXPECT_TRUE(rebased);
    EXPECT_TRUE(ReadWholeFile(safe) == theirs);
    EXPECT_EQ((Entries{E1Theirs, E2}), ListItems(entries));
    // No backup among the names means that no save replaced the file. The lock file is made even
    // then, and it stays after the lock is let go.
    EXPECT_EQ((std::vector<std::string>{"alice.SAFE", "alice.lck"}), FileNames(scratch.path));
}

// Two changes are pending here, but together they lead back to Base, so it is the outcome and not
// the number of changes that decides whether the file is written.
TEST_F(SharedSafeTest, ASafeThatHoldsTheseVeryBytesIsLeftAlone) {
    LogIn(Base);
    std::string before = ReadWholeFile(safe);
    // Also the entries of the last load again, with a change taken back.
    Make(NewAddChange(X.c_str()));
    StringList added;
    FillList(added, {X});
    Make(NewDeleteChange(added));
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_TRUE(ReadWholeFile(safe) == before);
    EXPECT_EQ((std::vector<std::string>{"alice.SAFE", "alice.lck"}), FileNames(scratch.path));
}

TEST_F(SharedSafeTest, AnUnknownSafeIsReplacedWhateverItHolds) {
    // As when a user is created over an old safe: no password opens it.
    Write({E1}, "old");
    std::string old = ReadWholeFile(safe);
    FillList(entries, {});
    // Filled in by hand because Commit would set a read password. With none given, and with known
    // as it was before any login, the save has nothing to open or compare and replaces the file,
    // which still becomes the newest backup.
    SafeCommit commit;
    commit.path = safe.c_str();
    commit.writePassword = "pw";
    commit.entries = &entries;
    commit.pending = &pending;
    commit.known = &known;
    ASSERT_EQ(CommitSaved, CommitSharedSafe(commit));
    EXPECT_EQ(Entries{}, Stored());
    EXPECT_TRUE(ReadWholeFile(Companion(".1.bak")) == old);
}

// ---- Backups -----------------------------------------------------------------

TEST_F(SharedSafeTest, TheThreeNewestEarlierVersionsAreKept) {
    LogIn({"v0\ta\tb"});
    for (int v = 1; v <= 5; ++v) {
        SCOPED_TRACE(v);
        std::string previous = "v" + std::to_string(v - 1) + "\ta\tb";
        std::string next = "v" + std::to_string(v) + "\ta\tb";
        Make(NewReplaceChange(previous.c_str(), next.c_str()));
        ASSERT_EQ(CommitSaved, Commit());
        EXPECT_EQ(Entries{next}, Stored());
        for (int b = 1; b <= 3; ++b) {
            std::string name = Companion(("." + std::to_string(b) + ".bak").c_str());
            Entries held;
            if (v - b >= 0) {
                ASSERT_TRUE(Read(&held, name)) << name;
                EXPECT_EQ(Entries{"v" + std::to_string(v - b) + "\ta\tb"}, held) << name;
            } else {
                std::string bytes;
                EXPECT_FALSE(ReadWholeFile(name, &bytes)) << name;
            }
        }
    }
    // The full list of names also shows that no fourth backup and no temporary file is left
    // behind.
    EXPECT_EQ((std::vector<std::string>{"alice.1.bak", "alice.2.bak", "alice.3.bak", "alice.SAFE",
                                        "alice.lck"}),
              FileNames(scratch.path));
}

std::string backupSource;
bool CopyRefusingTheSafe(const char* from, const char* to, bool* held) {
    if (backupSource == from) return false;
    return PlatformFileOps.copyFile(from, to, held);
}

// The copy of the safe is the step that feeds NAME.1.bak. Its failure costs the backup but not the
// user's change.
TEST_F(SharedSafeTest, ABackupThatCannotBeWrittenDoesNotStopTheSave) {
    LogIn(Base);
    backupSource = safe;
    TheFileOps.copyFile = CopyRefusingTheSafe;
    Make(NewAddChange(X.c_str()));
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
    EXPECT_EQ((std::vector<std::string>{"alice.SAFE", "alice.lck"}), FileNames(scratch.path));
}

TEST_F(SharedSafeTest, EachVersionWithEntriesALoadLeavesOutIsKeptOnceUnderItsOwnName) {
    // A first field of 261 characters is too long for a load, which leaves the entry out and
    // counts it. The file still holds it, and a save from the loaded list would lose it, hence the
    // separate copy.
    const std::string longEntry = std::string(261, 'L') + "\tu\tp";
    Write({E1, longEntry, E2});
    std::string first = ReadWholeFile(safe);
    uint32_t dropped = 0;
    // Filled with a text no path has here, so that the comparison below fails if the load does not
    // write it.
    char kept[PathBufferSize] = "unset";
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped, nullptr, kept));
    EXPECT_EQ(1u, dropped);
    EXPECT_EQ((Entries{E1, E2}), ListItems(entries));
    EXPECT_EQ(Companion(".dropped.bak"), kept);
    EXPECT_TRUE(ReadWholeFile(Companion(".dropped.bak")) == first);

    // The same bytes again: named, not kept twice.
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped, nullptr, kept));
    EXPECT_EQ(Companion(".dropped.bak"), kept);

    // Saves never replace it; another such version gets a name of its own.
    Make(NewAddChange(X.c_str()));
    // From here on the safe no longer holds the long entry, so the copy named .dropped.bak
    // matters: the numbered backups move on with later saves.
    ASSERT_EQ(CommitSaved, Commit());
    Write({std::string(300, 'M') + "\tu\tp", E3});
    std::string second = ReadWholeFile(safe);
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped, nullptr, kept));
    EXPECT_EQ(Companion(".dropped-2.bak"), kept);
    EXPECT_TRUE(ReadWholeFile(Companion(".dropped.bak")) == first);
    EXPECT_TRUE(ReadWholeFile(Companion(".dropped-2.bak")) == second);

    // A save that finds one made elsewhere keeps it too, and says where.
    Write({E1, std::string(280, 'N') + "\tu\tp"});
    std::string third = ReadWholeFile(safe);
    // Only this change is pending, since X was saved above. The save loads {E1, the long one},
    // leaves the long one out and adds Y, which gives {E1, Y}; E3 belonged to the version that was
    // overwritten.
    Make(NewAddChange(Y.c_str()));
    SafeCommit commit;
    commit.path = safe.c_str();
    commit.readPassword = commit.writePassword = "pw";
    commit.entries = &entries;
    commit.pending = &pending;
    commit.known = &known;
    ASSERT_EQ(CommitSaved, CommitSharedSafe(commit));
    EXPECT_TRUE(commit.rebased);
    EXPECT_EQ(1u, commit.dropped);
    EXPECT_EQ(Companion(".dropped-3.bak"), commit.droppedKept);
    EXPECT_TRUE(ReadWholeFile(Companion(".dropped-3.bak")) == third);
    EXPECT_EQ((Entries{E1, Y}), Stored());
}

bool CopyRefusingAll(const char*, const char*, bool*) { return false; }

// An ordinary backup may fail without stopping a save, but this copy may not: the new file would
// lack an entry that the user was never shown. The result is CommitFailed with the file and
// pending untouched.
TEST_F(SharedSafeTest, ASaveThatCannotKeepEntriesItWouldLeaveOutWritesNothing) {
    LogIn(Base);
    Write({E1, std::string(300, 'L') + "\tu\tp"});
    std::string theirs = ReadWholeFile(safe);
    Make(NewAddChange(X.c_str()));
    TheFileOps.copyFile = CopyRefusingAll;
    EXPECT_EQ(CommitFailed, Commit());
    EXPECT_TRUE(ReadWholeFile(safe) == theirs);
    EXPECT_EQ(1u, pending.count) << "the change stays unsaved";
}

// ---- Backups that another program holds ---------------------------------------

std::string heldBackup;
int heldRefusals = 0;
bool RenameRefusingTheHeld(const char* from, const char* to, bool* held) {
    if ((heldBackup == from || heldBackup == to) && heldRefusals > 0) {
        --heldRefusals;
        NoteHeld(held);
        return false;
    }
    return PlatformFileOps.renameReplace(from, to, held);
}

TEST_F(SharedSafeTest, ABackupHeldByAnotherProgramNeverCostsAVersion) {
    const struct {
        const char* name;
        const char* held;
        int refusals;
        bool movedOn;
    } cases[] = {
        {"NAME.1.bak held a moment", ".1.bak", 20, true},
        {"NAME.1.bak held for good", ".1.bak", 1 << 30, false},
        {"NAME.3.bak held for good", ".3.bak", 1 << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheFileOps = PlatformFileOps;
        for (const std::string& name : FileNames(scratch.path)) PlatformFileOps.removeFile(scratch.File(name).c_str(), nullptr);
        entries.Truncate(0);
        pending.Clear();
        // Four saves: v0 to v3 are the safe and its three backups.
        LogIn({"v0\ta\tb"});
        for (int v = 1; v <= 3; ++v) {
            Make(NewReplaceChange(("v" + std::to_string(v - 1) + "\ta\tb").c_str(),
                                  ("v" + std::to_string(v) + "\ta\tb").c_str()));
            ASSERT_EQ(CommitSaved, Commit());
        }
        std::string versions[4];
        versions[3] = ReadWholeFile(safe);
        for (int b = 1; b <= 3; ++b) versions[3 - b] = ReadWholeFile(Companion(("." + std::to_string(b) + ".bak").c_str()));

        heldBackup = Companion(c.held);
        heldRefusals = c.refusals;
        pausedMs = 0;
        TheFileOps.renameReplace = RenameRefusingTheHeld;
        Make(NewReplaceChange("v3\ta\tb", "v4\ta\tb"));
        SafeCommit commit;
        commit.path = safe.c_str();
        commit.readPassword = commit.writePassword = "pw";
        commit.entries = &entries;
        commit.pending = &pending;
        commit.known = &known;
        ASSERT_EQ(CommitSaved, CommitSharedSafe(commit));
        pending.Clear();
        TheFileOps = PlatformFileOps;
        EXPECT_EQ(Entries{"v4\ta\tb"}, Stored());
        EXPECT_EQ(!c.movedOn, commit.backupsHeld);
        if (c.movedOn) {
            EXPECT_LT(pausedMs, SafeBusyRetryMs);
            for (int b = 1; b <= 3; ++b)
                EXPECT_TRUE(ReadWholeFile(Companion(("." + std::to_string(b) + ".bak").c_str())) == versions[4 - b]) << b;
            continue;
        }
        EXPECT_GE(pausedMs, SafeBusyRetryMs) << "tried again like the safe";
        // Every backup where it was, and the version replaced beside them.
        for (int b = 1; b <= 3; ++b)
            EXPECT_TRUE(ReadWholeFile(Companion(("." + std::to_string(b) + ".bak").c_str())) == versions[3 - b]) << b;
        EXPECT_EQ(Companion(".replaced.bak"), commit.backupAside);
        EXPECT_TRUE(ReadWholeFile(Companion(".replaced.bak")) == versions[3]);
        for (const std::string& name : FileNames(scratch.path)) EXPECT_NE('~', name[0]) << name;
    }
}

// ---- The version a desk knew ----------------------------------------------------

TEST_F(SharedSafeTest, AVersionIsKeptAsTheNewestBackupUnlessOneHoldsItAlready) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    ASSERT_EQ(CommitSaved, Commit());
    std::string base = ReadWholeFile(Companion(".1.bak"));
    // The version before the save is NAME.1.bak already.
    StringList known0;
    FillList(known0, Base);
    SafeDigest baseDigest;
    ASSERT_EQ(SafeFilePresent, DigestSafeFile(Companion(".1.bak").c_str(), &baseDigest));
    char kept[PathBufferSize];
    // Starts as true so that the check for false shows that the call has set it.
    bool held = true;
    ASSERT_TRUE(KeepVersionAsBackup(safe.c_str(), known0, "pw", baseDigest, kept, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(Companion(".1.bak"), kept);
    EXPECT_EQ((std::vector<std::string>{"alice.1.bak", "alice.SAFE", "alice.lck"}), FileNames(scratch.path));

    // One no backup holds (the safe that another desk's sync client replaced)
    // is written from its entries as the newest.
    StringList mine;
    FillList(mine, {E1, X, Y});
    // Marked as known but filled with nothing from a file, so it matches neither the safe nor a
    // backup. The list mine is then written as NAME.1.bak, and the backup that was there moves to
    // NAME.2.bak.
    SafeDigest unknown;
    unknown.known = true;
    ASSERT_TRUE(KeepVersionAsBackup(safe.c_str(), mine, "pw", unknown, kept, &held));
    EXPECT_EQ(Companion(".1.bak"), kept);
    Entries held1;
    ASSERT_TRUE(Read(&held1, Companion(".1.bak")));
    EXPECT_EQ((Entries{E1, X, Y}), held1);
    EXPECT_TRUE(ReadWholeFile(Companion(".2.bak")) == base);
}

// ---- Permissions and leftovers ------------------------------------------------

namespace fs = std::filesystem;

#ifndef _WIN32
// Windows keeps a security descriptor rather than a mode; the end-to-end
// tests look at it.
fs::perms Mode(const std::string& path) {
    return fs::status(fs::path(path)).permissions() & fs::perms::mask;
}
std::vector<fs::perms> siblingModes;
// The files a save moves into the safe's place and into the newest backup's
// (the earlier backups keep the permissions of their own time).
bool RenameNotingTheMode(const char* from, const char* to, bool* held) {
    std::string target = to;
    if (target.find("alice.SAFE") != std::string::npos || target.find("alice.1.bak") != std::string::npos)
        siblingModes.push_back(Mode(from));
    return PlatformFileOps.renameReplace(from, to, held);
}
std::vector<fs::perms> tempModes;
bool CopyNotingTheMode(const char* from, const char* to, bool* held) {
    tempModes.push_back(Mode(from));
    return PlatformFileOps.copyFile(from, to, held);
}

// The check of the final modes alone would miss a file that is open to others for a moment, so the
// hooks also look at each file as it is copied or moved into place.
TEST_F(SharedSafeTest, ASaveKeepsThePermissionsOfTheSafeInEverythingItMakes) {
    const fs::perms unusual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read;
    const fs::perms tight = fs::perms::owner_read | fs::perms::owner_write;
    for (fs::perms mode : {unusual, tight, tight | fs::perms::group_read}) {
        SCOPED_TRACE((int)mode);
        LogIn(Base);
        // Set after the login has written the safe, so that the mode comes from the file and not
        // from the defaults for new files.
        fs::permissions(fs::path(safe), mode);
        siblingModes.clear();
        tempModes.clear();
        TheFileOps.renameReplace = RenameNotingTheMode;
        TheFileOps.copyFile = CopyNotingTheMode;
        Make(NewAddChange(X.c_str()));
        ASSERT_EQ(CommitSaved, Commit());
        TheFileOps = PlatformFileOps;
        EXPECT_EQ(mode, Mode(safe));
        EXPECT_EQ(mode, Mode(Companion(".1.bak")));
        for (fs::perms m : siblingModes) EXPECT_EQ(mode, m) << "a file moved in place";
        for (fs::perms m : tempModes) EXPECT_EQ(mode, m) << "a file copied";
        // Without these two checks the loops above would pass even if the hooks were never called.
        EXPECT_FALSE(siblingModes.empty());
        EXPECT_FALSE(tempModes.empty());
    }
}
#endif

TEST_F(SharedSafeTest, ASaveRemovesWhatSavesCutShortLeftMoreThanTenMinutesAgo) {
    LogIn(Base);
    auto Age = [&](const std::string& name, int minutes) {
        ASSERT_TRUE(WriteWholeFile(scratch.File(name), "left"));
        fs::last_write_time(fs::path(scratch.File(name)),
                            fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    Age("~1a2b", 11);
    Age("~FFFF", 60 * 24);
    Age("~0c0d", 5);        // a save of another user may be under way
    Age("~1a2b3", 11);      // not a name saves give
    Age("~1a2g", 11);
    Age("bob.1.bak", 60);
    Make(NewAddChange(X.c_str()));
    ASSERT_EQ(CommitSaved, Commit());
    EXPECT_EQ((std::vector<std::string>{"alice.1.bak", "alice.SAFE", "alice.lck", "bob.1.bak", "~0c0d",
                                        "~1a2b3", "~1a2g"}),
              FileNames(scratch.path));

    // Not without the lock: another copy may be saving.
    Age("~1a2b", 11);
    SafeLock* other = PlatformShareOps.openLock(Companion(".lck").c_str(), nullptr);
    ASSERT_TRUE(other && PlatformShareOps.tryLock(other));
    Make(NewAddChange(Y.c_str()));
    EXPECT_EQ(CommitFailed, Commit());
    PlatformShareOps.closeLock(other);
    std::set<std::string> names;
    for (const std::string& name : FileNames(scratch.path)) names.insert(name);
    EXPECT_EQ(1u, names.count("~1a2b"));
}

// ---- Conflict copies --------------------------------------------------------------

TEST(ConflictCopyName, IsTheUserNameAndACharacterNoNameHoldsThenAnythingAndSafe) {
    const struct {
        const char* user;
        const char* file;
        bool copy;
    } cases[] = {
        {"alice", "alice (conflicted copy 2026-12-21).SAFE", true},
        {"alice", "alice.sync-conflict-20261221-143000-ABCDEFG.SAFE", true},
        {"alice", "alice-HOMEPC.SAFE", true},
        {"alice", "alice_2.SAFE", true},
        {"alice", "alice[1].SAFE", true},
        {"alice", "alice (1).safe", true},          // any letter case
        {"alice", "Alice-HOMEPC.Safe", true},
        {"alice", "alice..SAFE", true},
        {"alice", "alice.SAFE", false},             // the safe itself
        {"alice", "alice.safe", false},
        {"alice", "alice2.SAFE", false},            // another user's safe
        {"alice", "alicex-HOMEPC.SAFE", false},
        {"al", "alice-HOMEPC.SAFE", false},
        {"alice", "al-ice.SAFE", false},
        {"alice", "alice-HOMEPC.SAFE.bak", false},
        {"alice", "alice.conflict-1.bak", false},   // one already merged
        {"alice", "alice.1.bak", false},
        {"alice", "alice.lck", false},
        {"alice", "bob (conflicted copy).SAFE", false},
        {"alice", "x alice (conflicted copy).SAFE", false},
        {"alice", "alice", false},
        {"alice", "alice-.SAF", false},
        {"", "-HOMEPC.SAFE", false},
        {"bob1", "bob1 (copy).SAFE", true},
        {"bob1", "bob10 (copy).SAFE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.copy, IsConflictCopyName(c.user, c.file)) << c.user << " / " << c.file;
}

TEST_F(SharedSafeTest, ConflictCopiesAreFoundBesideTheSafeAndSetAsideOnceEach) {
    LogIn(Base);
    for (const char* name : {"alice-HOMEPC.SAFE", "alice (conflicted copy).SAFE", "alice2.SAFE",
                             "bob-HOMEPC.SAFE", "alice.1.bak"})
        ASSERT_TRUE(WriteWholeFile(scratch.File(name), "x"));
    StringList names;
    ASSERT_TRUE(FindConflictCopies(safe.c_str(), names));
    // The calls below take the names by index and depend on this order.
    EXPECT_EQ((Entries{"alice (conflicted copy).SAFE", "alice-HOMEPC.SAFE"}), ListItems(names));
    char copy[PathBufferSize], retired[PathBufferSize];
    ASSERT_TRUE(BesideSafe(safe.c_str(), names.items[0], copy));
    EXPECT_EQ(scratch.File("alice (conflicted copy).SAFE"), copy);
    // The new name ends in .bak, so the copy is not found again, and the number goes up for each
    // one set aside. A copy that is no longer there makes the call fail.
    ASSERT_TRUE(RetireConflictCopy(safe.c_str(), copy, retired));
    EXPECT_EQ(Companion(".conflict-1.bak"), retired);
    ASSERT_TRUE(BesideSafe(safe.c_str(), names.items[1], copy));
    ASSERT_TRUE(RetireConflictCopy(safe.c_str(), copy, retired));
    EXPECT_EQ(Companion(".conflict-2.bak"), retired);
    EXPECT_FALSE(RetireConflictCopy(safe.c_str(), copy, retired)) << "it was set aside already";
    ASSERT_TRUE(FindConflictCopies(safe.c_str(), names));
    EXPECT_EQ(0u, names.count);
}

// Compares whole texts and counts duplicates: {X, X, E1} against {X} leaves one X and E1, in the
// order of the first list. Entries that only the second list holds play no part.
TEST(EntriesLacking, EachTextAsOftenAsTheOtherListHoldsItMore) {
    const struct {
        Entries from, in, lacking;
    } cases[] = {
        {{E1, E2, X}, {E1, E2}, {X}},
        {{E1, E2}, {E2, E1, Y}, {}},
        {{X, X, E1}, {X}, {X, E1}},
        {{E1Theirs}, {E1Mine}, {E1Theirs}},
        {{}, {E1}, {}},
        {{E1, E2}, {}, {E1, E2}},
    };
    for (const auto& c : cases) {
        StringList from, in, out;
        FillList(from, c.from);
        FillList(in, c.in);
        ASSERT_TRUE(EntriesLacking(from, in, out));
        EXPECT_EQ(c.lacking, ListItems(out));
    }
}

// An entry of seven fields made here and edited elsewhere keeps its id: the
// other desk's version is an edit, and it is no loss to ask about; one
// the other version holds only with an older change, or not at all, is.
TEST(DropEditedIn, AnEntryWhoseIdTheOtherVersionHoldsChangedNoEarlierIsNoLoss) {
    const std::string mine = "Mail\tal\tpw\t\tcodes\t00000000000000a1\t200";
    const std::string classic = "Mail\tal\tpw";
    const struct {
        Entries now, mine, left;
    } cases[] = {
        {{"Mail\tal\tpw\t\tcodes, edited\t00000000000000a1\t300"}, {mine}, {}},
        {{"Mail\tal\tpw2\t\tcodes\t00000000000000a1\t200"}, {mine}, {}},
        {{"Mail\tal\told\t\t\t00000000000000a1\t100"}, {mine}, {mine}},
        {{"Mail\tal\tpw\t\tcodes\t00000000000000b2\t300"}, {mine}, {mine}},
        {{}, {mine}, {mine}},
        {{classic}, {classic}, {classic}},
        {{"Bank\tb\tp\t\t\t00000000000000c3\t500", "Mail\tal\tpw\t\t\t00000000000000a1\t900"},
         {classic, mine},
         {classic}},
    };
    for (const auto& c : cases) {
        StringList now, left;
        FillList(now, c.now);
        FillList(left, c.mine);
        ASSERT_TRUE(DropEditedIn(now, left));
        EXPECT_EQ(c.left, ListItems(left));
    }
}

// ---- The lock ------------------------------------------------------------------

TEST_F(SharedSafeTest, ASaveWaitsForTheLockOfAnotherCopyAndThenGivesUp) {
    LogIn(Base);
    std::string before = ReadWholeFile(safe);
    SafeLock* other = PlatformShareOps.openLock(Companion(".lck").c_str(), nullptr);
    ASSERT_NE(nullptr, other);
    ASSERT_TRUE(PlatformShareOps.tryLock(other));
    Make(NewAddChange(X.c_str()));
    EXPECT_EQ(CommitFailed, Commit());
    EXPECT_GE(pausedMs, SafeLockWaitMs);
    EXPECT_TRUE(ReadWholeFile(safe) == before);

    // Let go while the save waits: it goes on and saves.
    pausedMs = 0;
    onPause = [&] {
        if (pausedMs >= 500 && other) {
            PlatformShareOps.closeLock(other);
            other = nullptr;
        }
    };
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
}

std::string lockPath;
int lockLooks = 0, lockFoundFree = 0;
// Whether another copy could take the lock now.
void LookAtTheLock() {
    SafeLock* probe = PlatformShareOps.openLock(lockPath.c_str(), nullptr);
    ++lockLooks;
    if (probe && PlatformShareOps.tryLock(probe)) ++lockFoundFree;
    PlatformShareOps.closeLock(probe);
}

TEST_F(SharedSafeTest, TheLockIsHeldWhileTheSafeIsReadAndReplaced) {
    LogIn(Base);
    Write({E1Theirs});  // so that the save loads the safe again
    Make(NewAddChange(X.c_str()));
    lockPath = Companion(".lck");
    lockLooks = lockFoundFree = 0;
    TheFileOps.openRead = [](const char* path, bool* held) {
        LookAtTheLock();
        return PlatformFileOps.openRead(path, held);
    };
    TheFileOps.renameReplace = [](const char* from, const char* to, bool* held) {
        LookAtTheLock();
        return PlatformFileOps.renameReplace(from, to, held);
    };
    EXPECT_EQ(CommitSaved, Commit());
    TheFileOps = PlatformFileOps;
    EXPECT_GE(lockLooks, 6);
    EXPECT_EQ(0, lockFoundFree);
    EXPECT_EQ((Entries{E1Theirs, X}), Stored());
    // And afterwards it is free.
    lockLooks = lockFoundFree = 0;
    LookAtTheLock();
    EXPECT_EQ(1, lockFoundFree);
}

// A lock file or folder that refuses writing (a read-only share) costs no
// wait: the save goes on without the lock and says so.
TEST_F(SharedSafeTest, ALockThatRefusesWritingCostsNoWait) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    TheShareOps.openLock = [](const char*, bool*) -> SafeLock* { return nullptr; };
    bool withoutLock = false;
    pausedMs = 0;
    EXPECT_EQ(CommitSaved, Commit("pw", nullptr, nullptr, &withoutLock));
    EXPECT_EQ(0u, pausedMs);
    EXPECT_TRUE(withoutLock);
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());

    // A refusal that waiting may end is waited for, and is no such refusal.
    TheShareOps.openLock = [](const char*, bool* held) -> SafeLock* {
        NoteHeld(held);
        return nullptr;
    };
    Make(NewAddChange(Y.c_str()));
    EXPECT_EQ(CommitFailed, Commit("pw", nullptr, nullptr, &withoutLock));
    EXPECT_GE(pausedMs, SafeLockWaitMs);
    EXPECT_FALSE(withoutLock);
}

// The lock file was replaced by a new one (deleted and made again by
// another copy) while this copy waited on the old file: the lock on the old
// file excludes nobody, so it is taken again on the new one, and waited for
// there. The lock files stand in as generations of the file at the lock's
// path, each held or not by another copy.
int lockFileNow = 1;
bool heldElsewhere[3] = {};
SafeLock* OpenGeneration(const char*, bool*) { return reinterpret_cast<SafeLock*>(new int(lockFileNow)); }
int GenerationOf(SafeLock* lock) { return *reinterpret_cast<int*>(lock); }
bool TryGeneration(SafeLock* lock) { return !heldElsewhere[GenerationOf(lock)]; }
void CloseGeneration(SafeLock* lock) { delete reinterpret_cast<int*>(lock); }
bool GenerationStillAt(SafeLock* lock, const char*) { return GenerationOf(lock) == lockFileNow; }

TEST_F(SharedSafeTest, ALockWhoseFileWasReplacedIsTakenAgainOnTheNewOne) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    TheShareOps.openLock = OpenGeneration;
    TheShareOps.tryLock = TryGeneration;
    TheShareOps.closeLock = CloseGeneration;
    TheShareOps.lockStillAt = GenerationStillAt;
    lockFileNow = 1;
    heldElsewhere[1] = true;
    heldElsewhere[2] = false;
    // At the first pause: a new lock file, held by another copy, and the
    // holder of the first one lets go.
    onPause = [&] {
        lockFileNow = 2;
        heldElsewhere[2] = true;
        heldElsewhere[1] = false;
    };
    pausedMs = 0;
    EXPECT_EQ(CommitFailed, Commit()) << "saved beside the new lock's holder";
    EXPECT_GE(pausedMs, SafeLockWaitMs);
    EXPECT_EQ(Base, Stored());
    onPause = nullptr;
    heldElsewhere[2] = false;
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());

    // A file replaced while the lock is held is taken again before the
    // next try: the save waits for the new file's holder.
    lockFileNow = 1;
    heldElsewhere[1] = heldElsewhere[2] = false;
    TheFileOps.openRead = [](const char* path, bool* held) {
        if (lockFileNow == 1) {
            lockFileNow = 2;
            heldElsewhere[2] = true;
            NoteHeld(held);  // and the safe held a moment, so that it is tried again
            return (SafeFile*)nullptr;
        }
        return PlatformFileOps.openRead(path, held);
    };
    onPause = [&] {
        if (pausedMs >= 1000) heldElsewhere[2] = false;
    };
    Make(NewAddChange(Y.c_str()));
    pausedMs = 0;
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_GE(pausedMs, 1000u) << "did not wait for the new lock's holder";
    EXPECT_EQ((Entries{E1, E2, E3, X, Y}), Stored());
}

#ifndef _WIN32
// The same on real files, where a lock file can be deleted while it is open.
TEST_F(SharedSafeTest, ALockFileDeletedAndMadeAgainIsTakenAgainOnTheNewOne) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    std::string lock = Companion(".lck");
    SafeLock* first = PlatformShareOps.openLock(lock.c_str(), nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(PlatformShareOps.tryLock(first));
    SafeLock* other = nullptr;
    onPause = [&] {
        if (!first) return;
        ASSERT_EQ(0, remove(lock.c_str()));
        other = PlatformShareOps.openLock(lock.c_str(), nullptr);
        ASSERT_NE(nullptr, other);
        ASSERT_TRUE(PlatformShareOps.tryLock(other));
        PlatformShareOps.closeLock(first);
        first = nullptr;
    };
    pausedMs = 0;
    EXPECT_EQ(CommitFailed, Commit()) << "saved beside the new lock's holder";
    EXPECT_GE(pausedMs, SafeLockWaitMs);
    EXPECT_EQ(Base, Stored());
    PlatformShareOps.closeLock(other);
    onPause = nullptr;
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
}
#endif

// ---- Another program holding the safe ----------------------------------------

int refusalsLeft = 0;
SafeFile* OpenReadRefusedForAWhile(const char* path, bool* held) {
    if (refusalsLeft > 0) {
        --refusalsLeft;
        NoteHeld(held);
        return nullptr;
    }
    return PlatformFileOps.openRead(path, held);
}
bool RenameRefusedForAWhile(const char* from, const char* to, bool* held) {
    if (refusalsLeft > 0) {
        --refusalsLeft;
        NoteHeld(held);
        return false;
    }
    return PlatformFileOps.renameReplace(from, to, held);
}
SafeFile* OpenReadFailing(const char*, bool*) { return nullptr; }

// The same number of refusals is tried at the start of the save, when the safe is read, and at its
// end, when the new file replaces it. Either way the save must get through or leave the old bytes.
TEST_F(SharedSafeTest, ASafeHeldByAnotherProgramIsTriedAgainForTenSeconds) {
    const struct {
        const char* name;
        bool rename;  // else the reading of the safe is refused
        int refusals;
        CommitResult result;
    } cases[] = {
        {"read refused a while", false, 30, CommitSaved},
        {"replacement refused a while", true, 30, CommitSaved},
        {"read refused for good", false, 1 << 30, CommitFailed},
        {"replacement refused for good", true, 1 << 30, CommitFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheFileOps = PlatformFileOps;
        entries.Truncate(0);
        pending.Clear();
        LogIn(Base);
        std::string before = ReadWholeFile(safe);
        Make(NewAddChange(X.c_str()));
        refusalsLeft = c.refusals;
        pausedMs = 0;
        if (c.rename)
            TheFileOps.renameReplace = RenameRefusedForAWhile;
        else
            TheFileOps.openRead = OpenReadRefusedForAWhile;
        EXPECT_EQ(c.result, Commit());
        // The hook is still installed, and Stored would be refused too if refusals were left over.
        refusalsLeft = 0;
        if (c.result == CommitSaved) {
            EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
            EXPECT_LT(pausedMs, SafeBusyRetryMs);
        } else {
            EXPECT_TRUE(ReadWholeFile(safe) == before);
            EXPECT_GE(pausedMs, SafeBusyRetryMs);
            // The retries must also stop: the save may run over the limit by less than a second.
            EXPECT_LT(pausedMs, SafeBusyRetryMs + 1000);
        }
    }
    // A failure no other program causes is reported at once.
    TheFileOps = PlatformFileOps;
    pausedMs = 0;
    TheFileOps.openRead = OpenReadFailing;
    // A failed opening could also mean that the safe is gone, in which case it would simply be
    // written again. This answer rules that out.
    TheShareOps.fileMissing = [](const char*) { return false; };
    EXPECT_EQ(CommitFailed, Commit());
    EXPECT_EQ(0u, pausedMs);
}

TEST_F(SharedSafeTest, ASafeBeingWrittenIsReadOnceItHoldsStill) {
    // Another program writes the safe in place: at first its bytes open with
    // no password; a moment later the new safe is whole.
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    std::string whole;
    {
        StringList list;
        FillList(list, {E1, E2, E3, Y});
        std::string scratchSafe = scratch.File("other.SAFE");
        ASSERT_TRUE(SaveSafeFile(scratchSafe.c_str(), list, "pw"));
        whole = ReadWholeFile(scratchSafe);
        PlatformFileOps.removeFile(scratchSafe.c_str(), nullptr);
    }
    ASSERT_TRUE(WriteWholeFile(safe, whole.substr(0, whole.size() / 2)));
    onPause = [&] { WriteWholeFile(safe, whole); };
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ((Entries{E1, E2, E3, Y, X}), Stored());

    // One that holds still under another password is not written over.
    Write(Base, "theirs");
    std::string theirs = ReadWholeFile(safe);
    onPause = nullptr;
    Make(NewAddChange(Y.c_str()));
    EXPECT_EQ(CommitOtherPassword, Commit());
    EXPECT_TRUE(ReadWholeFile(safe) == theirs);
}

// ---- Held is not missing, torn is not another password ------------------------

TEST_F(SharedSafeTest, ALookForASafeTriesAgainWhileItIsHeldAndNeverCallsItMissing) {
    Write(Base);
    const struct {
        const char* name;
        int refusals;
        SafePresence result;
        bool waits;
    } cases[] = {
        {"held a moment", 30, SafePresenceThere, true},
        {"held for longer than the retries", 1 << 30, SafePresenceHeld, true},
        {"not held", 0, SafePresenceThere, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refusalsLeft = c.refusals;
        pausedMs = 0;
        TheFileOps.openRead = OpenReadRefusedForAWhile;
        EXPECT_EQ(c.result, LookForSafe(safe.c_str()));
        EXPECT_EQ(c.waits, pausedMs > 0);
        EXPECT_LT(pausedMs, SafeBusyRetryMs + 1000);
    }
    refusalsLeft = 0;
    TheFileOps = PlatformFileOps;
    pausedMs = 0;
    EXPECT_EQ(SafePresenceMissing, LookForSafe(scratch.File("nobody.SAFE").c_str()));
    EXPECT_EQ(0u, pausedMs);
    // There but unreadable, with nobody holding it: said at once.
    TheFileOps.openRead = OpenReadFailing;
    EXPECT_EQ(SafePresenceUnreadable, LookForSafe(safe.c_str()));
    EXPECT_EQ(0u, pausedMs);
}

// The plain length rounded up to whole blocks of 16, plus 12, must equal the total, and the total
// must equal the size. For the empty safe 76 becomes 80, and 80 + 12 = 92. A length of 16 stays 16
// and gives 28; 17 becomes 32 and gives 44. A plain length of 0 is refused although 0 + 12 would
// match.
TEST(TornRecordTest, OnlyLengthsThatFitTheSizeMakeAWholeRecord) {
    const struct {
        const char* name;
        uint64_t size;
        uint32_t totalLength, plainLength;
        bool whole;
    } cases[] = {
        {"the empty safe", 92, 92, 76, true},
        {"one block exactly", 28, 28, 16, true},
        {"one byte into a second block", 44, 44, 17, true},
        {"cut to nothing", 0, 0, 0, false},
        {"cut to half", 46, 0x9a3c11f0u, 76, false},
        {"a prefix before the record", 100, 92, 76, false},
        {"total beyond the size", 92, 108, 76, false},
        {"plain length of another block count", 92, 92, 100, false},
        {"plain length of one block less", 92, 92, 64, false},
        {"no plaintext at all", 12, 12, 0, false},
        {"total not a whole number of blocks", 93, 93, 76, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.whole, SafeRecordFits(c.size, c.totalLength, c.plainLength));
    }
}

// Both conditions are needed, and the time limit is inclusive: one millisecond less still means
// looking again. A torn record never becomes a matter of passwords, however long it stays the
// same.
TEST(TornRecordTest, OnlyAWholeRecordThatHeldStillIsAnotherPassword) {
    const struct {
        bool whole;
        uint32_t unchangedMs;
        RefusalVerdict verdict;
    } cases[] = {
        {true, 0, RefusalLookAgain},
        {true, SafeOtherPasswordSettleMs - 1, RefusalLookAgain},
        {true, SafeOtherPasswordSettleMs, RefusalOtherPassword},
        {true, 600000, RefusalOtherPassword},
        {false, SafeOtherPasswordSettleMs, RefusalLookAgain},
        {false, 600000, RefusalLookAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.whole ? "whole, " : "torn, ") + std::to_string(c.unchangedMs) + " ms");
        EXPECT_EQ(c.verdict, JudgeRefusal(c.whole, c.unchangedMs));
    }
}

TEST_F(SharedSafeTest, TheRecordOfAFileOnDiskIsWholeOnlyAsWritten) {
    Write(Base, "theirs");
    std::string whole = ReadWholeFile(safe);
    EXPECT_TRUE(SafeRecordWhole(safe.c_str()));
    // Half the file, nothing, a few bytes and all but the last byte: a copy may stop at any point,
    // and even one missing byte must count as torn.
    for (size_t size : {whole.size() / 2, (size_t)0, (size_t)3, whole.size() - 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteWholeFile(safe, whole.substr(0, size)));
        EXPECT_FALSE(SafeRecordWhole(safe.c_str()));
        // A load of it is looked at again, never a refused password.
        StringList loaded;
        SafeDigest digest;
        uint32_t dropped = 0;
        pausedMs = 0;
        EXPECT_EQ(SharedLoadUnreadable, LoadSharedSafe(safe.c_str(), "pw", loaded, &digest, &dropped));
        // The load uses up all its retries before it calls the file unreadable, since the missing
        // bytes might still arrive.
        EXPECT_GE(pausedMs, SafeBusyRetryMs);
    }
    ASSERT_TRUE(WriteWholeFile(safe, whole + "x"));
    EXPECT_FALSE(SafeRecordWhole(safe.c_str())) << "a byte more";
    ASSERT_TRUE(WriteWholeFile(safe, whole));
    StringList loaded;
    SafeDigest digest;
    uint32_t dropped = 0;
    pausedMs = 0;
    // The same wrong password on the whole file is refused without a pause, so it is the form of
    // the record that separates this result from the one above.
    EXPECT_EQ(SharedLoadRefused, LoadSharedSafe(safe.c_str(), "pw", loaded, &digest, &dropped));
    EXPECT_EQ(0u, pausedMs);
}

// ---- Names beside the safe ------------------------------------------------------

TEST(SafeCompanionTest, NamesReplaceTheSuffixAndFitOrFail) {
    char out[PathBufferSize];
    const std::string dir = std::string("dir") + PathSeparator;
    ASSERT_TRUE(SafeCompanionPath((dir + "alice.SAFE").c_str(), ".lck", out));
    EXPECT_EQ(dir + "alice.lck", out);
    ASSERT_TRUE(SafeCompanionPath((dir + "alice.SAFE").c_str(), ".1.bak", out));
    EXPECT_EQ(dir + "alice.1.bak", out);
    // The lock's name is never longer than the safe's, so it always fits.
    std::string longest = std::string(PathBufferSize - 1 - 10, 'd') + "alice.SAFE";
    ASSERT_EQ(PathBufferSize - 1, longest.size());
    EXPECT_TRUE(SafeCompanionPath(longest.c_str(), ".lck", out));
    EXPECT_EQ(std::string(PathBufferSize - 1 - 10, 'd') + "alice.lck", out);
    EXPECT_FALSE(SafeCompanionPath(longest.c_str(), ".1.bak", out));
}

}  // namespace
