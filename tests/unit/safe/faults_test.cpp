// Saves interrupted at every file operation, and allocations refused: the
// previous safe must survive whole and no file may be left behind.
#include <gtest/gtest.h>
#include <string.h>

#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/safetext.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "tests/unit/safe/allocfail.h"
#include "tests/unit/safe/codec_support.h"

namespace {

enum Op { OpTempDirectory, OpUniqueTempFile, OpOpenRead, OpOpenWrite, OpRead, OpWrite,
          OpSeek, OpFlush, OpClose, OpCopy, OpRename, OpCreateNew, OpCount };
const char* const OpNames[OpCount] = {"tempDirectory", "uniqueTempFile", "openRead", "openWrite", "read",
                                      "write", "seekFromEnd", "flush", "close", "copyFile", "renameReplace",
                                      "createNew"};

// The faulty file system: every call is counted, and the failAt-th call of
// failOp fails the way a real disk would.
int calls[OpCount];
Op failOp = OpCount;
int failAt = 0;
std::string tempDir;

bool Fails(Op op) {
    calls[op]++;
    return op == failOp && calls[op] == failAt;
}

bool FaultyTempDirectory(char* out, uint32_t capacity) {
    if (Fails(OpTempDirectory) || tempDir.size() + 1 > capacity) return false;
    memcpy(out, tempDir.c_str(), tempDir.size() + 1);
    return true;
}
bool FaultyUniqueTempFile(const char* dir, const char* prefix, char* out, uint32_t capacity) {
    return !Fails(OpUniqueTempFile) && PlatformFileOps.uniqueTempFile(dir, prefix, out, capacity);
}
SafeFile* FaultyOpenRead(const char* path, bool* held) {
    return Fails(OpOpenRead) ? nullptr : PlatformFileOps.openRead(path, held);
}
SafeFile* FaultyOpenWrite(const char* path, bool* held) {
    return Fails(OpOpenWrite) ? nullptr : PlatformFileOps.openWrite(path, held);
}
// A failing read or write moves only part of the bytes.
size_t FaultyRead(SafeFile* f, void* p, size_t n) {
    return Fails(OpRead) ? PlatformFileOps.read(f, p, n / 2) : PlatformFileOps.read(f, p, n);
}
size_t FaultyWrite(SafeFile* f, const void* p, size_t n) {
    return Fails(OpWrite) ? PlatformFileOps.write(f, p, n / 2) : PlatformFileOps.write(f, p, n);
}
bool FaultySeek(SafeFile* f, int64_t offset) {
    return !Fails(OpSeek) && PlatformFileOps.seekFromEnd(f, offset);
}
bool FaultyFlush(SafeFile* f) { return !Fails(OpFlush) && PlatformFileOps.flush(f); }
// The file is closed all the same; only the result says the data was lost.
bool FaultyClose(SafeFile* f) {
    bool failed = Fails(OpClose);
    return PlatformFileOps.close(f) && !failed;
}
// A copy cut off half way leaves a torn file at its destination.
bool FaultyCopy(const char* from, const char* to, bool* held) {
    if (!Fails(OpCopy)) return PlatformFileOps.copyFile(from, to, held);
    std::string bytes = ReadWholeFile(from);
    WriteWholeFile(to, bytes.substr(0, bytes.size() / 2));
    return false;
}
bool FaultyRename(const char* from, const char* to, bool* held) {
    return !Fails(OpRename) && PlatformFileOps.renameReplace(from, to, held);
}

bool FaultyCreateNew(const char* path, bool* held) {
    return !Fails(OpCreateNew) && PlatformFileOps.createNew(path, held);
}

const FileOps FaultyFileOps = {
    PlatformFileOps.executablePath, FaultyTempDirectory, FaultyUniqueTempFile, FaultyOpenRead,
    FaultyOpenWrite, FaultyRead, FaultyWrite, FaultySeek, FaultyFlush, FaultyClose, FaultyCopy,
    FaultyRename, PlatformFileOps.removeFile, FaultyCreateNew, PlatformFileOps.copyAccess,
    PlatformFileOps.listFolder,
};

struct FaultTest : ::testing::Test {
    ScratchDir scratch;
    std::string safes = scratch.Subdir("safes");
    std::string safe = safes + "user.SAFE";
    const Entries oldEntries = {"old\tentry\tone", "old\tentry\ttwo"};
    // Large enough to take several chunks, so that every loop is interrupted.
    // The program holds UTF-8; the file holds these in the code page.
    const Entries newEntries = Utf8Entries(EntriesOfPlainLength(SafeChunkSize + SafeChunkSize / 3, 7));
    std::string oldBytes;

    void SetUp() override {
        tempDir = scratch.Subdir("temp");
        TheFileOps = FaultyFileOps;
        NoFaults();
        StringList list;
        FillList(list, oldEntries);
        ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, "pw"));
        oldBytes = ReadWholeFile(safe);
    }
    void TearDown() override { TheFileOps = PlatformFileOps; }

    static void NoFaults() {
        memset(calls, 0, sizeof calls);
        failOp = OpCount;
        failAt = 0;
    }
    bool SaveNew() {
        StringList list;
        FillList(list, newEntries);
        return SaveSafeFile(safe.c_str(), list, "pw");
    }
    // The safe holds exactly `expected` and nothing else is lying about.
    void ExpectSafeHolds(const Entries& expected) {
        StringList list;
        EXPECT_TRUE(LoadSafeFile(safe.c_str(), "pw", true, list));
        EXPECT_TRUE(ListItems(list) == expected);
        EXPECT_EQ(FileNames(safes), std::vector<std::string>{"user.SAFE"});
        EXPECT_EQ(FileNames(tempDir), std::vector<std::string>{});
    }
};

TEST_F(FaultTest, EveryFailingFileOperationLeavesTheOldSafe) {
    NoFaults();
    ASSERT_TRUE(SaveNew());
    int cleanCalls[OpCount];
    memcpy(cleanCalls, calls, sizeof calls);
    // A save really goes through each of the operations the faults target.
    for (Op op : {OpWrite, OpFlush, OpClose, OpCopy, OpRename, OpRead, OpOpenWrite, OpCreateNew}) {
        EXPECT_GE(cleanCalls[op], 1) << OpNames[op];
    }
    for (int op = 0; op < OpCount; op++) {
        for (int i = 1; i <= cleanCalls[op]; i++) {
            SCOPED_TRACE(std::string(OpNames[op]) + " call " + std::to_string(i));
            // Start again from the old safe.
            ASSERT_TRUE(WriteWholeFile(safe, oldBytes));
            NoFaults();
            failOp = (Op)op;
            failAt = i;
            bool saved = SaveNew();
            NoFaults();
            if (op == OpClose && saved) {
                // Closing the copy after reading it back loses nothing.
                ExpectSafeHolds(newEntries);
                continue;
            }
            if (op == OpCreateNew) {
                // A sibling name that cannot be had is passed over for the next.
                EXPECT_TRUE(saved);
                ExpectSafeHolds(newEntries);
                continue;
            }
            EXPECT_FALSE(saved);
            EXPECT_TRUE(ReadWholeFile(safe) == oldBytes);
            ExpectSafeHolds(oldEntries);
        }
    }
    // When no sibling name can be had at all, the save fails cleanly.
    ASSERT_TRUE(WriteWholeFile(safe, oldBytes));
    NoFaults();
    TheFileOps.createNew = [](const char*, bool*) { return false; };
    EXPECT_FALSE(SaveNew());
    TheFileOps.createNew = FaultyCreateNew;
    EXPECT_TRUE(ReadWholeFile(safe) == oldBytes);
    ExpectSafeHolds(oldEntries);

    // The closes of both written files do count.
    ASSERT_TRUE(WriteWholeFile(safe, oldBytes));
    NoFaults();
    failOp = OpClose;
    failAt = 1;
    EXPECT_FALSE(SaveNew());
}

// A read that fails anywhere in a load, of either format, while the text is
// decrypted span by span on another thread, fails the load and leaves the
// list as it was; the next load reads the safe whole.
TEST_F(FaultTest, EveryFailingReadOfALoadLeavesTheListAsItWas) {
    SafeFormat strong;
    strong.strong = true;
    ASSERT_TRUE(NewStrongParams(64, 1, 1, &strong.params));
    for (const SafeFormat* format : {(const SafeFormat*)nullptr, (const SafeFormat*)&strong}) {
        SCOPED_TRACE(format != nullptr ? "strong" : "1.0");
        NoFaults();
        Entries saved;
        {
            StringList list;
            FillList(list, newEntries);
            // A strong safe's entries have their ids and times before they are saved.
            if (format != nullptr) ASSERT_TRUE(FitEntriesToFormat(list, true, 1));
            saved = ListItems(list);
            ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, "pw", format));
        }
        NoFaults();
        ExpectSafeHolds(saved);
        const int reads = calls[OpRead];
        ASSERT_GE(reads, 4);
        for (int i = 1; i <= reads; i++) {
            SCOPED_TRACE("read " + std::to_string(i));
            NoFaults();
            failOp = OpRead;
            failAt = i;
            StringList list;
            FillList(list, oldEntries);
            EXPECT_FALSE(LoadSafeFile(safe.c_str(), "pw", true, list));
            EXPECT_TRUE(ListItems(list) == oldEntries);
        }
        NoFaults();
        ExpectSafeHolds(saved);
    }
    ForgetStrongKeys();
}

TEST_F(FaultTest, SaveWhereNoSafeWasLeavesNothing) {
    PlatformFileOps.removeFile(safe.c_str(), nullptr);
    NoFaults();
    failOp = OpRename;
    failAt = 1;
    EXPECT_FALSE(SaveNew());
    EXPECT_EQ(FileNames(safes), std::vector<std::string>{});
    EXPECT_EQ(FileNames(tempDir), std::vector<std::string>{});
}

#ifdef HC_ALLOC_FAILURES
TEST_F(FaultTest, RefusedAllocationsFailTheSaveCleanly) {
    for (int allowed = 0;; allowed++) {
        SCOPED_TRACE(allowed);
        bool saved;
        {
            StringList list;
            FillList(list, newEntries);
            AllocationFailures failures(allowed);
            saved = SaveSafeFile(safe.c_str(), list, "pw");
        }
        if (saved) {
            ExpectSafeHolds(newEntries);
            break;
        }
        EXPECT_TRUE(ReadWholeFile(safe) == oldBytes);
        ExpectSafeHolds(oldEntries);
        ASSERT_LT(allowed, 100);
    }
}

// A load that runs out of memory leaves the list untouched while the file is
// being verified, and empty once the old entries were given up; which of the
// two depends on where the memory ran out, and both must occur.
TEST_F(FaultTest, RefusedAllocationsFailTheLoadAsTheRulesSay) {
    const Entries before = {"in\tmemory\tbefore"};
    bool sawUntouched = false, sawEmptied = false;
    for (int allowed = 0;; allowed++) {
        SCOPED_TRACE(allowed);
        StringList list;
        FillList(list, before);
        bool loaded;
        {
            AllocationFailures failures(allowed);
            loaded = LoadSafeFile(safe.c_str(), "pw", true, list);
        }
        if (loaded) {
            EXPECT_EQ(ListItems(list), oldEntries);
            break;
        }
        Entries now = ListItems(list);
        EXPECT_TRUE(now == before || now.empty());
        sawUntouched = sawUntouched || now == before;
        sawEmptied = sawEmptied || now.empty();
        ASSERT_LT(allowed, 100);
    }
    EXPECT_TRUE(sawUntouched);
    EXPECT_TRUE(sawEmptied);
}
#endif

}  // namespace
