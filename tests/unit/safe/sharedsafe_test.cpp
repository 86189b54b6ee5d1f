// Saves of a safe that someone else changes meanwhile, on real files: each
// kind of change of the user's against each kind of change made elsewhere,
// the lock, the retries while another program holds the file, and the
// backups of earlier versions.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"
#include "tests/unit/safe/codec_support.h"

namespace {

// A clock that moves only when the code under test pauses, so that waits of
// many seconds take none. A pause may also change the world.
uint32_t fakeNow = 0;
uint32_t pausedMs = 0;
std::function<void()> onPause;
uint32_t FakeMilliseconds() { return fakeNow; }
void FakePause(uint32_t ms) {
    fakeNow += ms;
    pausedMs += ms;
    if (onPause) onPause();
}

const std::string E1 = "Bank\talice\tb1", E2 = "Mail\tal\tm2", E3 = "Shop\tal\ts3";
const std::string E1Mine = "Bank\talice\tmine", E1Theirs = "Bank\talice\ttheirs";
const std::string X = "Forum\tme\tx", Y = "Club\tmember\ty";
const Entries Base = {E1, E2, E3};

struct SharedSafeTest : ::testing::Test {
    ScratchDir scratch;
    std::string safe = scratch.File("alice.SAFE");
    StringList entries;  // the user's, as the program holds them
    ChangeList pending;
    SafeDigest known;

    void SetUp() override {
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
        TheShareOps.milliseconds = FakeMilliseconds;
        TheShareOps.pause = FakePause;
        fakeNow = 1000;
        pausedMs = 0;
        onPause = nullptr;
    }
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
        ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
        ASSERT_TRUE(pending.Push(change));
    }
    CommitResult Commit(const char* writePassword = "pw", StringList* lost = nullptr,
                        bool* rebased = nullptr) {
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
    case OtherGone: ASSERT_TRUE(PlatformFileOps.removeFile(t->safe.c_str())); break;
    }
}

struct MineCase {
    const char* name;
    std::function<SafeChange*()> change;  // null: only the master password changes
    const char* writePassword;
    // The safe afterwards, for each kind of change elsewhere; results[4] is
    // unused (nothing is written over another master password).
    Entries results[6];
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
            for (const char* b : {".1.bak", ".2.bak", ".3.bak"}) PlatformFileOps.removeFile(Companion(b).c_str());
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

TEST_F(SharedSafeTest, NothingUnsavedNeverWritesOverAChangeElsewhere) {
    LogIn(Base);
    Write({E1Theirs, E2});
    std::string theirs = ReadWholeFile(safe);
    bool rebased = false;
    EXPECT_EQ(CommitSaved, Commit("pw", nullptr, &rebased));
    EXPECT_TRUE(rebased);
    EXPECT_TRUE(ReadWholeFile(safe) == theirs);
    EXPECT_EQ((Entries{E1Theirs, E2}), ListItems(entries));
    EXPECT_EQ((std::vector<std::string>{"alice.SAFE", "alice.lck"}), FileNames(scratch.path));
}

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
    EXPECT_EQ((std::vector<std::string>{"alice.1.bak", "alice.2.bak", "alice.3.bak", "alice.SAFE",
                                        "alice.lck"}),
              FileNames(scratch.path));
}

std::string backupSource;
bool CopyRefusingTheSafe(const char* from, const char* to) {
    if (backupSource == from) return false;
    return PlatformFileOps.copyFile(from, to);
}

TEST_F(SharedSafeTest, ABackupThatCannotBeWrittenDoesNotStopTheSave) {
    LogIn(Base);
    backupSource = safe;
    TheFileOps.copyFile = CopyRefusingTheSafe;
    Make(NewAddChange(X.c_str()));
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
    EXPECT_EQ((std::vector<std::string>{"alice.SAFE", "alice.lck"}), FileNames(scratch.path));
}

TEST_F(SharedSafeTest, ALoadThatLeavesOutEntriesKeepsTheSafeAsItWas) {
    const std::string longEntry = std::string(261, 'L') + "\tu\tp";
    Write({E1, longEntry, E2});
    std::string original = ReadWholeFile(safe);
    uint32_t dropped = 0;
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped));
    EXPECT_EQ(1u, dropped);
    EXPECT_EQ((Entries{E1, E2}), ListItems(entries));
    std::string kept = Companion(".dropped.bak");
    EXPECT_TRUE(ReadWholeFile(kept) == original);

    // Saves never replace it, nor does a later load that leaves out others.
    Make(NewAddChange(X.c_str()));
    ASSERT_EQ(CommitSaved, Commit());
    Write({std::string(300, 'M') + "\tu\tp"});
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), "pw", entries, &known, &dropped));
    EXPECT_EQ(1u, dropped);
    EXPECT_TRUE(ReadWholeFile(kept) == original);
}

// ---- The lock ------------------------------------------------------------------

TEST_F(SharedSafeTest, ASaveWaitsForTheLockOfAnotherCopyAndThenGivesUp) {
    LogIn(Base);
    std::string before = ReadWholeFile(safe);
    SafeLock* other = PlatformShareOps.openLock(Companion(".lck").c_str());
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
    SafeLock* probe = PlatformShareOps.openLock(lockPath.c_str());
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
    TheFileOps.openRead = [](const char* path) {
        LookAtTheLock();
        return PlatformFileOps.openRead(path);
    };
    TheFileOps.renameReplace = [](const char* from, const char* to) {
        LookAtTheLock();
        return PlatformFileOps.renameReplace(from, to);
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
// wait: the save goes on without the lock and says so through the count.
TEST_F(SharedSafeTest, ALockThatRefusesWritingCostsNoWait) {
    LogIn(Base);
    Make(NewAddChange(X.c_str()));
    TheShareOps.openLock = [](const char*) -> SafeLock* { return nullptr; };
    uint32_t refusalsBefore = SafeLockRefusals;
    pausedMs = 0;
    EXPECT_EQ(CommitSaved, Commit());
    EXPECT_EQ(0u, pausedMs);
    EXPECT_EQ(refusalsBefore + 1, SafeLockRefusals);
    EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());

    // A refusal that waiting may end is waited for, and is no such refusal.
    TheShareOps.openLock = [](const char*) -> SafeLock* {
        ++FileBusyRefusals;
        return nullptr;
    };
    Make(NewAddChange(Y.c_str()));
    refusalsBefore = SafeLockRefusals;
    EXPECT_EQ(CommitFailed, Commit());
    EXPECT_GE(pausedMs, SafeLockWaitMs);
    EXPECT_EQ(refusalsBefore, SafeLockRefusals);
}

// The lock file was replaced by a new one (deleted and made again by
// another copy) while this copy waited on the old file: the lock on the old
// file excludes nobody, so it is taken again on the new one, and waited for
// there. The lock files stand in as generations of the file at the lock's
// path, each held or not by another copy.
int lockFileNow = 1;
bool heldElsewhere[3] = {};
SafeLock* OpenGeneration(const char*) { return reinterpret_cast<SafeLock*>(new int(lockFileNow)); }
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
    TheFileOps.openRead = [](const char* path) {
        if (lockFileNow == 1) {
            lockFileNow = 2;
            heldElsewhere[2] = true;
            ++FileBusyRefusals;  // and the safe held a moment, so that it is tried again
            return (SafeFile*)nullptr;
        }
        return PlatformFileOps.openRead(path);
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
    SafeLock* first = PlatformShareOps.openLock(lock.c_str());
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(PlatformShareOps.tryLock(first));
    SafeLock* other = nullptr;
    onPause = [&] {
        if (!first) return;
        ASSERT_EQ(0, remove(lock.c_str()));
        other = PlatformShareOps.openLock(lock.c_str());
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
SafeFile* OpenReadRefusedForAWhile(const char* path) {
    if (refusalsLeft > 0) {
        --refusalsLeft;
        ++FileBusyRefusals;
        return nullptr;
    }
    return PlatformFileOps.openRead(path);
}
bool RenameRefusedForAWhile(const char* from, const char* to) {
    if (refusalsLeft > 0) {
        --refusalsLeft;
        ++FileBusyRefusals;
        return false;
    }
    return PlatformFileOps.renameReplace(from, to);
}
SafeFile* OpenReadFailing(const char*) { return nullptr; }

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
        refusalsLeft = 0;
        if (c.result == CommitSaved) {
            EXPECT_EQ((Entries{E1, E2, E3, X}), Stored());
            EXPECT_LT(pausedMs, SafeBusyRetryMs);
        } else {
            EXPECT_TRUE(ReadWholeFile(safe) == before);
            EXPECT_GE(pausedMs, SafeBusyRetryMs);
            EXPECT_LT(pausedMs, SafeBusyRetryMs + 1000);
        }
    }
    // A failure no other program causes is reported at once.
    TheFileOps = PlatformFileOps;
    pausedMs = 0;
    TheFileOps.openRead = OpenReadFailing;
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
        PlatformFileOps.removeFile(scratchSafe.c_str());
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
        EXPECT_GE(pausedMs, SafeBusyRetryMs);
    }
    ASSERT_TRUE(WriteWholeFile(safe, whole + "x"));
    EXPECT_FALSE(SafeRecordWhole(safe.c_str())) << "a byte more";
    ASSERT_TRUE(WriteWholeFile(safe, whole));
    StringList loaded;
    SafeDigest digest;
    uint32_t dropped = 0;
    pausedMs = 0;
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
