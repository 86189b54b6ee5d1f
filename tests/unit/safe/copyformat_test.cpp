// Every kind of file the program writes beside a safe, against both formats:
// the file is in the safe's format and opens with its master password only.
// Beside a strong safe nothing is left in the 1.0 format.
#include <gtest/gtest.h>

#include <string>
#include <string.h>

#include "safe/backups.h"
#include "safe/conflictcopy.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"
#include "safe/strongsafe.h"
#include "tests/unit/safe/codec_support.h"

namespace {

// Runs each way the program leaves a backup or copy beside a safe, once for a 1.0 safe and once
// for a strong one, and examines the file that results. The Kinds table pairs a label with a
// member function of the fixture; that function prepares its own directory contents and returns
// the path written, which the single test at the end then loads. The writers share the fixture's
// directory, safe path and format, so Choose has to run before one of them is called. Key costs,
// file operations and waiting go through global tables, which are altered for the tests and put
// back afterwards.
const char Master[] = "master pw";
const char OldMaster[] = "old master";
const Entries Before = {"Bank\talice\tb1", "Mail\tal\tm2"};
// Before with one entry more, so writing it over Before is a real change and the two versions can
// be told apart.
const Entries After = {"Bank\talice\tb1", "Mail\tal\tm2", "Shop\ta\ts3"};

// A clock that moves only when something pauses: waiting for a held file runs out at once in real
// time. It is not set back between cases, so only differences between two readings mean anything.
uint32_t fakeNow = 0;
uint32_t FakeMilliseconds() { return fakeNow; }
void FakePause(uint32_t ms) { fakeNow += ms; }

bool EndsWith(const char* text, const char* ending) {
    // The length check comes first because text + n - e would point before the start of a name
    // shorter than the ending.
    size_t n = strlen(text), e = strlen(ending);
    return n >= e && strcmp(text + n - e, ending) == 0;
}
// Another program holds NAME.1.bak: the backups cannot be moved on.
bool RenameUnlessFirstBackup(const char* from, const char* to, bool* held) {
    // Both names are tested, so NAME.1.bak can neither be moved away nor be written over by a
    // rename.
    if (EndsWith(from, ".1.bak") || EndsWith(to, ".1.bak")) {
        NoteHeld(held);
        return false;
    }
    // Goes to the platform's table directly: TheFileOps holds this very function while it is
    // installed, and calling through it would recurse without end.
    return PlatformFileOps.renameReplace(from, to, held);
}

struct CopyFormatTest : ::testing::Test {
    ScratchDir scratch;
    std::string safe = scratch.File("alice.SAFE");
    StrongKeyParams savedCosts;
    SafeFormat format;  // the safe's

    void SetUp() override {
        // Small costs for speed; they are the floor too.
        savedCosts = StrongNewSafeCosts;
        StrongNewSafeCosts.memoryKiB = 64;
        StrongNewSafeCosts.passes = 1;
        StrongNewSafeCosts.lanes = 1;
    }
    void TearDown() override {
        StrongNewSafeCosts = savedCosts;
        // ReplacedCopy puts these tables back itself; doing it here too covers a test that ends
        // before it gets that far.
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
        ForgetStrongKeys();
    }
    void Choose(bool strong) {
        // Starts from a default format so that nothing of the former case's strong format lingers
        // when a 1.0 safe is wanted.
        format = SafeFormat();
        if (strong) {
            ASSERT_TRUE(NewStrongFormat(&format));
        }
    }
    std::string Write(const std::string& path, const Entries& entries, const char* password,
                      const SafeFormat* in = nullptr) {
        // With no format given the file is written in the 1.0 format, which callers use for safes
        // and backups that must be converted later.
        StringList list;
        FillList(list, entries);
        EXPECT_TRUE(SaveSafeFile(path.c_str(), list, password, in));
        return path;
    }
    SafeDigest Digest(const std::string& path) {
        SafeDigest digest;
        EXPECT_EQ(SafeFilePresent, DigestSafeFile(path.c_str(), &digest));
        return digest;
    }
    // The safe, first in the 1.0 format, written over in the safe's format
    // by a save that adds an entry; commit's reports stay for the caller.
    void SaveOverA10Safe(SafeCommit& commit, StringList& entries, SafeDigest& known, ChangeList& pending) {
        Write(safe, Before, Master);
        // Taken after the write and before the commit, so that the commit knows the very version
        // that is on disk.
        known = Digest(safe);
        FillList(entries, After);
        commit.path = safe.c_str();
        commit.readPassword = Master;
        commit.writePassword = Master;
        // commit holds only pointers to entries, pending and known, so the caller's objects must
        // live as long as it does.
        commit.entries = &entries;
        commit.pending = &pending;
        commit.known = &known;
        commit.format = &format;
        commit.formatChosen = true;
        ASSERT_EQ(CommitSaved, CommitSharedSafe(commit));
    }

    // ---- The kinds of file; each returns the path of the file written ----

    std::string RotatedBackup() {
        SafeCommit commit;
        StringList entries;
        SafeDigest known;
        ChangeList pending;
        SaveOverA10Safe(commit, entries, known, pending);
        // The version kept here was stored in the 1.0 format, so beside a strong safe this backup
        // must come out converted, not just renamed.
        return scratch.File("alice.1.bak");
    }
    std::string ReplacedCopy() {
        // A first backup has to exist already: making room for the next one means moving it on,
        // which RenameUnlessFirstBackup refuses.
        Write(scratch.File("alice.1.bak"), Before, Master, &format);
        TheShareOps.milliseconds = FakeMilliseconds;
        TheShareOps.pause = FakePause;
        TheFileOps.renameReplace = RenameUnlessFirstBackup;
        SafeCommit commit;
        StringList entries;
        SafeDigest known;
        ChangeList pending;
        SaveOverA10Safe(commit, entries, known, pending);
        // The real operations return before the path is handed back, because the test goes on to
        // read and list files.
        TheFileOps = PlatformFileOps;
        TheShareOps = PlatformShareOps;
        EXPECT_TRUE(commit.backupsHeld);
        return commit.backupAside;
    }
    std::string KeptVersion() {
        // The disk holds After while the list in hand is Before, so the safe has a version that
        // the caller has not seen.
        Write(safe, After, Master, &format);
        StringList known;
        FillList(known, Before);
        SafeDigest other;  // the digest of a version no backup holds
        other.known = true;
        other.length = 1;
        char kept[PathBufferSize];
        bool backupsHeld = false;
        EXPECT_TRUE(KeepVersionAsBackup(safe.c_str(), known, Master, other, kept, &backupsHeld, nullptr, &format));
        return kept;
    }
    std::string DroppedCopy() {
        // The 300-byte description is over the 260 a field may have, so loading drops that entry
        // and keeps a copy of the file as it was.
        Write(safe, {Before[0], std::string(300, 'L') + "\tlong\tpw"}, Master, &format);
        StringList entries;
        SafeDigest digest;
        uint32_t dropped = 0;
        // Starts as an empty string, so a load that writes no copy is caught by the caller's check
        // for an empty path.
        char kept[PathBufferSize] = "";
        EXPECT_EQ(SharedLoadDone,
                  LoadSharedSafe(safe.c_str(), Master, entries, &digest, &dropped, nullptr, kept));
        EXPECT_EQ(1u, dropped);
        return kept;
    }
    std::string ConflictCopy() {
        Write(safe, Before, Master, &format);
        // A sync client's copy, written by a desk that had no strong key.
        std::string copy = Write(scratch.File("alice (conflicted copy).SAFE"), After, Master);
        char retired[PathBufferSize];
        EXPECT_TRUE(RetireConflictCopy(safe.c_str(), copy.c_str(), retired));
        // Works on the retired path, so it has to follow the retiring step. The copy was written
        // in the 1.0 format and needs converting when the safe is strong.
        EXPECT_TRUE(BringCopyToFormat(retired, Master, format));
        return retired;
    }
    std::string BackupAfterSetPassword() {
        Write(safe, Before, Master, &format);
        std::string backup = Write(scratch.File("alice.2.bak"), Before, OldMaster);
        // The old and new passwords differ, so the one backup counts as rewritten in either
        // format.
        RetiredBackups report;
        RetireOldPassword(safe.c_str(), OldMaster, Master, &report, &format);
        EXPECT_EQ(1u, report.rewritten);
        EXPECT_EQ(0u, report.failed);
        return backup;
    }
    std::string BackupAfterStrongKeyOn() {
        Write(safe, Before, Master, &format);
        std::string backup = Write(scratch.File("alice.dropped-3.bak"), Before, Master);
        RetiredBackups report;
        // Old and new password are the same here, which leaves the format as the only reason to
        // rewrite: one file for a strong safe, none for a 1.0 safe, whose backup already fits.
        RetireOldPassword(safe.c_str(), Master, Master, &report, &format);
        EXPECT_EQ(format.strong ? 1u : 0u, report.rewritten) << "only what is not strong yet is written";
        return backup;
    }
};

// A pointer to a member function, so the table can be built once and called on whichever fixture
// object runs the test.
typedef std::string (CopyFormatTest::*CopyKind)();
struct KindCase {
    const char* name;
    CopyKind write;
};
const KindCase Kinds[] = {
    {"NAME.1.bak of a save", &CopyFormatTest::RotatedBackup},
    {"NAME.replaced.bak", &CopyFormatTest::ReplacedCopy},
    {"the version a look kept", &CopyFormatTest::KeptVersion},
    {"NAME.dropped.bak", &CopyFormatTest::DroppedCopy},
    {"NAME.conflict-N.bak", &CopyFormatTest::ConflictCopy},
    {"a backup after Set Password", &CopyFormatTest::BackupAfterSetPassword},
    {"a backup after Strong Key on", &CopyFormatTest::BackupAfterStrongKeyOn},
};

TEST_F(CopyFormatTest, EveryFileBesideASafeIsInItsFormatAndOpensWithItsMasterPasswordOnly) {
    for (bool strong : {false, true}) {
        for (const KindCase& kind : Kinds) {
            SCOPED_TRACE(std::string(kind.name) + (strong ? ", strong safe" : ", 1.0 safe"));
            ScratchDir fresh;
            // The paths are swapped, not copied, so each directory still belongs to one object.
            // The swap at the end of the round gives fresh its own directory back to remove.
            scratch.path.swap(fresh.path);
            safe = scratch.File("alice.SAFE");
            Choose(strong);
            std::string written = (this->*kind.write)();
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(strong, IsStrongSafeFile(written.c_str()));
            StringList loaded;
            SafeFormat found;
            EXPECT_TRUE(LoadSafeFile(written.c_str(), Master, false, loaded, nullptr, &found));
            EXPECT_EQ(strong, found.strong);
            if (strong) {
                EXPECT_FALSE(BelowStrongFloor(found.params));
            }
            // OldMaster did open the file that BackupAfterSetPassword began with, so its failure
            // here shows that the old password no longer works; "master PW" differs from Master in
            // letter case alone.
            for (const char* other : {OldMaster, "", "master PW"}) {
                EXPECT_FALSE(LoadSafeFile(written.c_str(), other, false, loaded)) << other;
            }
            for (const std::string& name : FileNames(scratch.path)) {
                EXPECT_NE('~', name[0]) << "a copy left beside the safe";
                // No backup beside a strong safe is in the 1.0 format.
                if (strong && IsKeptBackupName("alice.SAFE", name.c_str())) {
                    EXPECT_TRUE(IsStrongSafeFile(scratch.File(name).c_str())) << name;
                }
            }
            scratch.path.swap(fresh.path);
        }
    }
}

}  // namespace
