// A new master password retires the old one in the backups beside a safe:
// which files are the program's backups, a file written again under another
// password byte for byte, and a whole folder of them with a file held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"
#include "tests/unit/safe/codec_support.h"

namespace {

// IsKeptBackupName takes the safe's file name and a candidate's, both without a folder, and a
// retire depends on its answer: a name wrongly accepted exposes a foreign file to rewriting, and
// one wrongly refused keeps the old password alive.
TEST(KeptBackupNames, AreTheNamesTheProgramGivesItsBackups) {
    // A plain number stands alone; dropped, replaced and unsaved count with or without one, while
    // conflict and kept need it. Letter case does not matter in any part, as "Alice.Dropped-2.Bak"
    // shows.
    const char* kept[] = {
        "alice.1.bak",          "alice.2.bak",           "alice.3.bak",         "alice.17.bak",
        "alice.dropped.bak",    "alice.dropped-2.bak",   "alice.dropped-31.bak", "alice.conflict-1.bak",
        "alice.conflict-12.bak", "ALICE.1.BAK",          "Alice.Dropped-2.Bak", "alice.CONFLICT-3.bak",
        "alice.replaced.bak",   "alice.replaced-2.bak",  "alice.unsaved.bak",   "alice.unsaved-3.bak",
        "alice.kept-1.bak",     "alice.kept-12.bak",
    };
    for (const char* name : kept) EXPECT_TRUE(IsKeptBackupName("alice.SAFE", name)) << name;
    EXPECT_TRUE(IsKeptBackupName("Alice.safe", "alice.1.bak"));
    EXPECT_TRUE(IsKeptBackupName("alice", "alice.1.bak")) << "a name without its ending";
    // Near misses, each off by one detail: a dash with no digits after it, a number without its
    // dash, a letter after the digits, text after the ending, a stem one character longer. "alic"
    // and the empty name end before the safe's own stem does, so the match must stop there too.
    const char* others[] = {
        "alice.SAFE",        "alice.lck",          "alice.bak",          "alice..bak",
        "alice.x.bak",       "alice.1.bak.tmp",    "alice.1.baks",       "alice.1bak",
        "alice.dropped-.bak", "alice.dropped2.bak", "alice.conflict.bak", "alice.conflict-.bak",
        "alice.conflict-1x.bak", "alice1.1.bak",   "alicia.1.bak",       "bob.1.bak",
        "alice.notes.bak",   "alice.kept.bak",     "alice.kept-.bak",    "~1a2b",              "alice (conflicted copy).SAFE", "",
        "alic",              "alice",              "alice.",             "xalice.1.bak",
    };
    for (const char* name : others) EXPECT_FALSE(IsKeptBackupName("alice.SAFE", name)) << name;
}

struct RekeyTest : ::testing::Test {
    ScratchDir scratch;
    // The tests put fakes into these global tables. Both are restored after each test, or the next
    // one would run on a fake.
    void TearDown() override {
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
    }
    // EXPECT, not ASSERT, because ASSERT may only be used in a function returning void. A failed
    // save therefore marks the test as failed and still returns the path.
    std::string Write(const std::string& name, const Entries& entries, const char* password) {
        std::string path = scratch.File(name);
        StringList list;
        FillList(list, entries);
        EXPECT_TRUE(SaveSafeFile(path.c_str(), list, password));
        return path;
    }
};

// What a load would leave out (a field over 260 characters) is written
// again too: the plaintext stays byte for byte.
TEST_F(RekeyTest, KeepsThePlaintextByteForByte) {
    const Entries entries = {"Bank\talice\tb1", std::string(300, 'L') + "\tlong\tpw", "Mail\tal\tm2"};
    for (const Entries& content : {entries, Entries()}) {
        SCOPED_TRACE(content.size());
        // The second round saves over the file that the first one left under "new".
        std::string path = Write("alice.dropped.bak", content, "old");
        std::string before = DecryptRecord(ReadWholeFile(path), "old");
        // Holds for the safe without entries too; otherwise the comparison below could pass on two
        // empty strings.
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(RekeyDone, RekeySafeFile(path.c_str(), "old", "new"));
        std::string file = ReadWholeFile(path);
        EXPECT_EQ(before, DecryptRecord(file, "new"));
        StringList unused;
        EXPECT_FALSE(LoadSafeFile(path.c_str(), "old", false, unused));
        EXPECT_TRUE(LoadSafeFile(path.c_str(), "new", false, unused));
        EXPECT_EQ(std::vector<std::string>{"alice.dropped.bak"}, FileNames(scratch.path)) << "nothing left beside";
    }
}

TEST_F(RekeyTest, ChangesNothingUnlessItIsDone) {
    std::string path = Write("alice.1.bak", {"Bank\talice\tb1"}, "old");
    std::string before = ReadWholeFile(path);
    // A password that does not open the file is Refused; a file that cannot be read or replaced is
    // Failed.
    EXPECT_EQ(RekeyRefused, RekeySafeFile(path.c_str(), "other", "new"));
    EXPECT_EQ(before, ReadWholeFile(path));
    EXPECT_EQ(RekeyFailed, RekeySafeFile(scratch.File("missing.1.bak").c_str(), "old", "new"));

    // The copy cannot be put in its place: the file stays, the copy goes.
    TheFileOps.renameReplace = [](const char*, const char*, bool*) { return false; };
    EXPECT_EQ(RekeyFailed, RekeySafeFile(path.c_str(), "old", "new"));
    EXPECT_EQ(before, ReadWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"alice.1.bak"}, FileNames(scratch.path));
}

// A clock that moves only when someone pauses, so waiting for a held file takes no real time.
uint32_t fakeNow = 0;
uint32_t FakeMilliseconds() { return fakeNow; }
void FakePause(uint32_t ms) { fakeNow += ms; }
// A global, since the replacement for openRead is a plain function and cannot capture the path.
std::string heldPath;

// One file is held by another program for as long as anyone tries.
SafeFile* OpenReadUnlessHeld(const char* path, bool* held) {
    if (heldPath == path) {
        // Reports the file as in use, which is what makes the caller try again.
        NoteHeld(held);
        return nullptr;
    }
    return PlatformFileOps.openRead(path, held);
}

TEST_F(RekeyTest, RetiresTheOldPasswordInEveryKeptBackupAndCountsWhatItCannot) {
    TheShareOps.milliseconds = FakeMilliseconds;
    TheShareOps.pause = FakePause;
    std::string safe = Write("alice.SAFE", {"Bank\talice\tnow"}, "new");
    const char* underOld[] = {"alice.1.bak", "alice.2.bak", "alice.dropped.bak", "alice.conflict-4.bak",
                              "alice.dropped-2.bak"};
    // Each backup holds its own name as the password field, so the check below would notice
    // contents that ended up in the wrong file.
    for (const char* name : underOld) Write(name, {std::string("Bank\talice\t") + name}, "old");
    std::string older = Write("alice.3.bak", {"Bank\talice\tolder"}, "older");
    std::string bob = Write("bob.1.bak", {"Bank\tbob\tb"}, "old");
    std::string held = Write("alice.conflict-9.bak", {"Bank\talice\theld"}, "old");
    std::string olderBytes = ReadWholeFile(older), bobBytes = ReadWholeFile(bob), heldBytes = ReadWholeFile(held);
    heldPath = held;
    TheFileOps.openRead = OpenReadUnlessHeld;
    fakeNow = 1000;

    RetiredBackups report;
    RetireOldPassword(safe.c_str(), "old", "new", &report);
    // The five of underOld. The backup under "older" counts neither as rewritten nor as failed.
    EXPECT_EQ(5u, report.rewritten);
    EXPECT_EQ(1u, report.failed) << "the held one";
    EXPECT_GE(fakeNow - 1000, SafeBusyRetryMs) << "the held file was tried again meanwhile";
    TheFileOps.openRead = PlatformFileOps.openRead;

    for (const char* name : underOld) {
        SCOPED_TRACE(name);
        StringList loaded;
        EXPECT_FALSE(LoadSafeFile(scratch.File(name).c_str(), "old", false, loaded));
        ASSERT_TRUE(LoadSafeFile(scratch.File(name).c_str(), "new", true, loaded));
        EXPECT_EQ(Entries{std::string("Bank\talice\t") + name}, ListItems(loaded));
    }
    EXPECT_EQ(olderBytes, ReadWholeFile(older)) << "another password's backup is left";
    EXPECT_EQ(bobBytes, ReadWholeFile(bob)) << "another user's backup is left";
    EXPECT_EQ(heldBytes, ReadWholeFile(held));
    // The temporary sibling of a replacement has a name starting with "~".
    for (const std::string& name : FileNames(scratch.path)) EXPECT_NE('~', name[0]) << "a copy left beside the safe";
}

}  // namespace
