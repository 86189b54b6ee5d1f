// The strong safe format: what it keeps, what it refuses, and that no 1.0
// safe is ever taken for one. Safes here get small key costs (they are in
// the header), so that each derivation takes a moment only.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>

#include <string>
#include <vector>

#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "safe/shareio.h"
#include "tests/unit/safe/codec_support.h"

namespace {

const char Password[] = "correct horse";

// A new salt comes with each call, so two formats made here lead to different keys. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
SafeFormat SmallStrongFormat() {
    SafeFormat format;
    format.strong = true;
    EXPECT_TRUE(NewStrongParams(64, 1, 1, &format.params));
    return format;
}

bool SameParams(const StrongKeyParams& a, const StrongKeyParams& b) {
    return a.memoryKiB == b.memoryKiB && a.passes == b.passes && a.lanes == b.lanes &&
           memcmp(a.salt, b.salt, sizeof a.salt) == 0;
}

// Overwrites four bytes in place, lowest first, and leaves the length alone; at + 3 must lie
// inside the string.
void PutU32(std::string* bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = (char)(uint8_t)(v >> (8 * i));
}

// Starts at the highest byte and shifts it up, so 40 00 00 00 reads as 64. The cast keeps bytes of
// 0x80 and more from turning negative.
uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)bytes[at + i];
    return v;
}

// The members depend on their order: safe is built from scratch, so scratch must be declared
// first. The format is made once per test, so that repeated saves share one salt and one set of
// costs.
struct StrongSafeTest : ::testing::Test {
    ScratchDir scratch;
    std::string safe = scratch.File("user.SAFE");
    SafeFormat format = SmallStrongFormat();
    StringList list;

    // Kept keys belong to the process and not to the fixture; left in place, they would let a
    // later test find a key it did not derive.
    void TearDown() override { ForgetStrongKeys(); }

    // Copies the entries into a list of its own, so the fixture's list still shows what the last
    // load left there.
    bool Save(const Entries& entries, const char* password = Password) {
        StringList source;
        FillList(source, entries);
        return SaveSafeFile(safe.c_str(), source, password, &format);
    }
    // Loads bytes into a list that holds two entries before.
    bool LoadBytes(const std::string& bytes, const char* password = Password) {
        EXPECT_TRUE(WriteWholeFile(safe, bytes));
        FillList(list, Before());
        return LoadSafeFile(safe.c_str(), password, true, list);
    }
    static Entries Before() { return {"old\tentry\tone", "old\tentry\ttwo"}; }
};

TEST_F(StrongSafeTest, RoundTripsEveryKindOfContent) {
    struct Case {
        const char* name;
        Entries entries;
    } cases[] = {
        {"no entries", {}},
        {"one entry", FullEntries({"a\tb\tc"})},
        {"empty fields", FullEntries({"\t\t", "x\t\t"})},
        {"characters beyond ASCII", FullEntries({"D\xc3\xa9j\xc3\xa0\tu\xc3\xbf\tp\xe2\x82\xac"})},
        {"fields of the longest length", FullEntries({std::string(260, 'd') + "\t" + std::string(260, 'u') + "\t" +
                                                      std::string(260, 'p')})},
        {"more than one piece", FullEntries(Utf8Entries(EntriesOfPlainLength(SafeChunkSize + 1000, 7)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Save(c.entries));
        std::string file = ReadWholeFile(safe);
        // A safe without entries still holds a text, EmptySafeText, and the size check below
        // counts that one.
        std::string text = c.entries.empty() ? std::string(EmptySafeText) : JoinedText(c.entries);
        EXPECT_EQ(file.size(), text.size() + 1 + StrongOverhead) << "the text, its NUL and the overhead";
        EXPECT_TRUE(HasStrongMarker((const uint8_t*)file.data(), file.size()));
        EXPECT_EQ(std::string::npos, file.find(text.substr(0, 20))) << "the text is not in the clear";
        // Read back after the kept key is gone: derived from the header alone.
        ForgetStrongKeys();
        // The list starts with two old entries, so the comparison below also shows that a load
        // replaces what was there and does not add to it.
        FillList(list, Before());
        SafeFormat read;
        // Starts at 9 so that the 0 expected below must have been written by the load.
        uint32_t dropped = 9;
        ASSERT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list, &dropped, &read));
        EXPECT_EQ(ListItems(list), c.entries);
        EXPECT_EQ(dropped, 0u);
        EXPECT_TRUE(read.strong);
        EXPECT_TRUE(SameParams(read.params, format.params));
    }
}

// The key of a load that opened the safe is kept for the saves after it;
// one that opened nothing is not, and ForgetStrongKeys wipes them all.
TEST_F(StrongSafeTest, OnlyAKeyThatOpenedTheSafeIsKeptUntilForgotten) {
    ASSERT_TRUE(Save({"a\tb\tc"}));
    // The save may have left its key behind; the checks below are about what the loads keep.
    ForgetStrongKeys();
    EXPECT_FALSE(StrongKeyKept(Password, format.params));
    EXPECT_FALSE(LoadSafeFile(safe.c_str(), "wrong", true, list));
    EXPECT_FALSE(StrongKeyKept("wrong", format.params));
    std::string good = ReadWholeFile(safe), damaged = good;
    // Ten bytes from the end lies within the tag, which fills the 16 bytes before the 4 end bytes.
    // Header and end marker stay whole, so the refusal comes from the tag.
    damaged[damaged.size() - 10] ^= 1;
    ASSERT_TRUE(WriteWholeFile(safe, damaged));
    EXPECT_FALSE(LoadSafeFile(safe.c_str(), Password, true, list));
    EXPECT_FALSE(StrongKeyKept(Password, format.params)) << "a damaged file proves no key";
    ASSERT_TRUE(WriteWholeFile(safe, good));
    ASSERT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list));
    EXPECT_TRUE(StrongKeyKept(Password, format.params));
    ASSERT_TRUE(Save({"a\tb\tc", "d\te\tf"}));
    EXPECT_TRUE(StrongKeyKept(Password, format.params));
    ForgetStrongKeys();
    EXPECT_FALSE(StrongKeyKept(Password, format.params));
}

TEST_F(StrongSafeTest, EverySaveHasANewNonceAndTheSameSalt) {
    ASSERT_TRUE(Save({"a\tb\tc"}));
    std::string first = ReadWholeFile(safe);
    ASSERT_TRUE(Save({"a\tb\tc"}));
    std::string second = ReadWholeFile(safe);
    // The first 52 bytes run up to the nonce and also take in the derivation number at 16 and the
    // cipher number at 48. With password and format unchanged they must repeat exactly.
    EXPECT_EQ(first.substr(0, 52), second.substr(0, 52)) << "marker, name, version, costs and salt";
    EXPECT_NE(first.substr(52, 12), second.substr(52, 12)) << "the nonce";
    // The same text under the same key must still encrypt differently, which follows from the new
    // nonce. The text length at 64 to 67 is left out of both comparisons, as it is equal.
    EXPECT_NE(first.substr(68), second.substr(68));
    EXPECT_EQ(GetU32(first, 20), 64u);
    EXPECT_EQ(GetU32(first, 24), 1u);
    EXPECT_EQ(GetU32(first, 28), 1u);
    EXPECT_EQ(first.substr(32, 16), std::string((const char*)format.params.salt, 16));
}

TEST_F(StrongSafeTest, AFileChangedAnywhereOrOpenedWronglyIsRefusedAndChangesNothing) {
    ASSERT_TRUE(Save({"Bank\talice\tsecret", "Mail\tal\tm2"}));
    const std::string good = ReadWholeFile(safe);
    struct Case {
        std::string name;
        std::string bytes;
        const char* password;
    };
    std::vector<Case> cases;
    // Flips the lowest and the highest bit of each byte in turn, so header, nonce, length, text,
    // tag and end marker are all covered.
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit : {0, 7}) {
            std::string bytes = good;
            bytes[at] ^= (char)(1 << bit);
            cases.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), bytes, Password});
        }
    }
    // Starts at length 0, so an empty file is among the cases.
    for (size_t length = 0; length < good.size(); length += 7)
        cases.push_back({"cut to " + std::to_string(length), good.substr(0, length), Password});
    cases.push_back({"without its last byte", good.substr(0, good.size() - 1), Password});
    cases.push_back({"a byte after the end", good + "x", Password});
    cases.push_back({"a wrong password", good, "correct horsE"});
    cases.push_back({"an empty password", good, ""});
    // Whole 32-bit header fields set to values that a reader must refuse: unknown numbers, costs
    // of zero, costs one above the limit, and a text length that is off by one and so disagrees
    // with the file size.
    struct Field {
        const char* name;
        size_t at;
        uint32_t value;
    } unknown[] = {
        {"version 0", 12, 0},      {"version 3", 12, 3},          {"another derivation", 16, 2}, {"another cipher", 48, 2},
        {"no memory", 20, 0},      {"more memory than allowed", 20, StrongMaxMemoryKiB + 1},
        {"no passes", 24, 0},      {"more passes than allowed", 24, StrongMaxPasses + 1},
        {"no lanes", 28, 0},       {"more lanes than allowed", 28, StrongMaxLanes + 1},
        {"a longer text", 64, GetU32(good, 64) + 1}, {"a shorter text", 64, GetU32(good, 64) - 1},
    };
    for (const Field& f : unknown) {
        std::string bytes = good;
        PutU32(&bytes, f.at, f.value);
        cases.push_back({std::string("a header with ") + f.name, bytes, Password});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LoadBytes puts the two old entries back before it loads, so one case cannot hide what
        // another did to the list.
        EXPECT_FALSE(LoadBytes(c.bytes, c.password));
        EXPECT_EQ(ListItems(list), Before()) << "the entries are untouched";
        // The same file must also be refused when the third argument is false.
        EXPECT_FALSE(LoadSafeFile(safe.c_str(), c.password, false, list));
    }
    // Shows that the refusals above came from the changes and not from the setup; without it, a
    // load that always failed would pass.
    EXPECT_TRUE(LoadBytes(good)) << "the unchanged file still opens";
}

// A strong safe that does not open is taken as another master password
// only when it is whole; one cut short or growing is being written.
TEST_F(StrongSafeTest, AWholeStrongRecordIsToldFromATornOne) {
    ASSERT_TRUE(Save({"Bank\talice\tsecret"}));
    const std::string good = ReadWholeFile(safe);
    EXPECT_TRUE(SafeRecordWhole(safe.c_str()));
    // These files are judged without a password, by their shape: the size must match the header's
    // length and the end marker must be intact.
    struct Case {
        const char* name;
        std::string bytes;
    } torn[] = {
        {"cut by a byte", good.substr(0, good.size() - 1)},
        {"cut to its header", good.substr(0, StrongHeaderSize)},
        {"a byte more", good + "x"},
        {"another end marker", good.substr(0, good.size() - 1) + "x"},
    };
    for (const Case& c : torn) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(safe, c.bytes));
        EXPECT_FALSE(SafeRecordWhole(safe.c_str()));
    }
    // Byte 40 lies in the salt, at 32 to 47. Size and end marker still fit, so the record counts
    // as whole although this password no longer opens it.
    std::string otherKey = good;
    otherKey[40] ^= 1;  // another salt: whole, and refused by this password
    ASSERT_TRUE(WriteWholeFile(safe, otherKey));
    EXPECT_TRUE(SafeRecordWhole(safe.c_str()));
}

// Text that is authentic but no text of its layout empties the entries, as
// in the 1.0 format; an entry with a field over the limit is left out.
TEST_F(StrongSafeTest, AuthenticTextWithABadEntryEmptiesTheEntriesAsInThe10Format) {
    const std::string good = FullEntry("keep\tme\there", 0);
    // opens tells the two outcomes apart: a malformed line fails the load, an overlong field costs
    // its own entry. Lengths count UTF-16 units: 259 letters and an emoji of two units make 261.
    // Notes count after unescaping: 9999 letters, a line break and a backslash make 10001. One
    // literal is split after \xa9 because the hex escape would otherwise swallow the letters ab.
    struct Case {
        const char* name;
        uint32_t layout;
        std::string line;
        bool opens;
    } cases[] = {
        {"no tabs at all", 2, "no tabs at all", false},
        {"three fields in layout 2", 2, "a\tb\tc", false},
        {"eight fields", 2, FullEntry("a\tb\tc", 1) + "\tx", false},
        {"an id in capitals", 2, "a\tb\tc\t\t\t00000000000000AB\t1700000000", false},
        {"a short id", 2, "a\tb\tc\t\t\t00ab\t1700000000", false},
        {"an id with a slash", 2, "a\tb\tc\t\t\t0000000/000000ab\t1700000000", false},
        {"an id with a colon", 2, "a\tb\tc\t\t\t00000000000000a:\t1700000000", false},
        {"an id with a backquote", 2, "a\tb\tc\t\t\t`0000000000000ab\t1700000000", false},
        {"an id with a g", 2, "a\tb\tc\t\t\t000000000g0000ab\t1700000000", false},
        {"an id with a letter beyond ASCII", 2, "a\tb\tc\t\t\t000000000000\xc3\xa9" "ab\t1700000000", false},
        {"a time with a colon", 2, "a\tb\tc\t\t\t00000000000000ab\t17000:0000", false},
        {"a time with a sign", 2, "a\tb\tc\t\t\t00000000000000ab\t-17", false},
        {"no UTF-8", 2, FullEntry("a\xe9\tb\tc", 1), false},
        {"a surrogate in UTF-8", 2, FullEntry("a\xed\xa0\x80\tb\tc", 1), false},
        {"an unknown escape in the notes", 2, "a\tb\tc\t\tx\\qy\t00000000000000ab\t1700000000", false},
        {"a deleted record with a bad id", 2, "0000000000000zab\t1700000000", false},
        {"a field of 261 characters", 2, FullEntry(std::string(261, 'x') + "\tu\tp", 1), true},
        {"a field of 261 emoji halves", 2, FullEntry("d\tu\t" + std::string(259, 'p') + "\xf0\x9f\x98\x80", 1),
         true},
        {"notes of 10001 characters", 2,
         "a\tb\tc\t\t" + std::string(9999, 'n') + "\\n\\\\\t00000000000000ab\t1700000000", true},
        {"two fields in layout 1", 1, "a\tb", false},
        {"a field of 261 bytes in layout 1", 1, std::string(261, 'x') + "\tu\tp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good entry has to fit the layout under test, seven fields in layout 2 and three in
        // layout 1; otherwise it would fail the load itself.
        std::string first = c.layout == 2 ? good : "keep\tme\there";
        std::string text = first + "\r\n" + c.line + std::string(1, '\0');
        // Writes the text as given, past the list and its formatting, which is how malformed lines
        // get into an authentic record.
        ASSERT_TRUE(WriteStrongRecord(safe.c_str(), text.data(), text.size(), Password, format.params, nullptr,
                                      nullptr, c.layout));
        FillList(list, Before());
        uint32_t dropped = 0;
        SafeFormat read;
        EXPECT_EQ(LoadSafeFile(safe.c_str(), Password, true, list, &dropped, &read), c.opens);
        if (c.opens) {
            EXPECT_EQ(dropped, 1u);
            // In layout 2 the good entry must come back unchanged. For layout 1 the item is
            // compared with itself, so this checks that exactly one entry is left, not its
            // contents.
            EXPECT_EQ(ListItems(list), Entries({c.layout == 2 ? good : ListItems(list).at(0)}));
            EXPECT_EQ(read.layout, c.layout);
        } else {
            // Unlike a file that fails its tag, which leaves the old entries in place, authentic
            // but malformed text leaves the list empty.
            EXPECT_EQ(list.count, 0u);
        }
    }
    // A field of exactly the limit, in emoji: kept.
    std::string emoji;
    // 130 emoji of two UTF-16 units each make 260, the limit, although they take 520 bytes in
    // UTF-8. Counting bytes would drop this entry.
    for (int i = 0; i < 130; ++i) emoji += "\xf0\x9f\x98\x80";
    std::string longest = FullEntry("d\tu\t" + emoji, 1);
    std::string text = longest + std::string(1, '\0');
    ASSERT_TRUE(WriteStrongRecord(safe.c_str(), text.data(), text.size(), Password, format.params, nullptr, nullptr, 2));
    uint32_t dropped = 9;
    ASSERT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list, &dropped));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(ListItems(list), Entries({longest}));
    // Ids of every digit and letter, at either end of the ranges.
    const Entries everyDigit = {"a\tb\tc\t\t\t0123456789abcdef\t0", "d\te\tf\t\t\tfedcba9876543210\t9999999999"};
    text = everyDigit[0] + "\r\n" + everyDigit[1] + std::string(1, '\0');
    ASSERT_TRUE(WriteStrongRecord(safe.c_str(), text.data(), text.size(), Password, format.params, nullptr, nullptr, 2));
    ASSERT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list, &dropped));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(ListItems(list), everyDigit);
}

TEST_F(StrongSafeTest, A10ReaderFindsNoRecordInAStrongSafe) {
    ASSERT_TRUE(Save({"a\tb\tc"}));
    EXPECT_EQ(DecryptRecord(ReadWholeFile(safe), Password), "");
}

TEST_F(StrongSafeTest, WithoutAStrongFormatTheSaveIsThe10RecordByteForByte) {
    StringList source;
    FillList(source, {"a\tb\tc"});
    SafeFormat plain;
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), source, Password, &plain));
    EXPECT_EQ(ReadWholeFile(safe), ReferenceRecord("a\tb\tc" + std::string(1, '\0'), Password));
    // Starts out as a strong format, so the false expected below shows that the load reset the
    // flag and did not merely leave it.
    SafeFormat read = format;
    ASSERT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list, nullptr, &read));
    EXPECT_FALSE(read.strong);
}

// Gives bare names in the order the directory yields them, without those that begin with a dot. A
// directory that cannot be opened fails the test and gives an empty list, so the callers go on.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        if (e->d_name[0] != '.') files.push_back(e->d_name);
    }
    if (d != nullptr) closedir(d);
    return files;
}

// Every 1.0 safe the tests keep, every 1.0 seed of the fuzzer (after its
// first byte, which picks the form), and 1.0 records of every length up to
// a few blocks.
TEST(StrongSafeDetection, No10FileIsTakenForAStrongOne) {
    std::string fixtures = std::string(HC_FIXTURE_DIR) + "/";
    std::vector<std::string> names = FilesIn(fixtures);
    // Keeps the loop from passing on a directory that is empty or nearly so.
    ASSERT_GE(names.size(), 3u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string path = fixtures + name;
        EXPECT_FALSE(IsStrongSafeFile(path.c_str()));
        std::string bytes = ReadWholeFile(path);
        EXPECT_FALSE(HasStrongMarker((const uint8_t*)bytes.data(), bytes.size()));
    }
    std::string seeds = std::string(HC_FUZZ_SEED_DIR) + "/";
    int tenSeeds = 0;
    for (const std::string& name : FilesIn(seeds)) {
        if (name.find("strong") != std::string::npos) continue;  // made strong on purpose
        SCOPED_TRACE(name);
        std::string bytes = ReadWholeFile(seeds + name);
        // Must hold before the next line, where size() - 1 would wrap round to a huge length for
        // an empty file.
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(HasStrongMarker((const uint8_t*)bytes.data() + 1, bytes.size() - 1));
        ++tenSeeds;
    }
    EXPECT_GE(tenSeeds, 4);
    // Covers text lengths 0 to 79, with text and password made of 0xff bytes.
    for (uint32_t n = 0; n < 80; ++n) {
        std::string record = ReferenceRecord(std::string(n, '\xff'), "\xff\xff\xff\xff");
        EXPECT_FALSE(HasStrongMarker((const uint8_t*)record.data(), record.size())) << n;
    }
}

TEST(StrongKey, DependsOnPasswordSaltAndEveryCost) {
    StrongKeyParams base;
    ASSERT_TRUE(NewStrongParams(64, 1, 1, &base));
    uint8_t reference[StrongKeySize], again[StrongKeySize], other[StrongKeySize];
    ASSERT_TRUE(DeriveStrongKeyAfresh("pw", base, reference));
    ASSERT_TRUE(DeriveStrongKeyAfresh("pw", base, again));
    EXPECT_EQ(0, memcmp(reference, again, StrongKeySize));
    // The two calls before used DeriveStrongKeyAfresh; this one takes the path that can keep keys,
    // and both must agree.
    ASSERT_TRUE(DeriveStrongKey("pw", base, again));
    EXPECT_EQ(0, memcmp(reference, again, StrongKeySize)) << "a kept key is the same key";

    // Each variant differs from the base in one input, and all stay usable: two lanes need 16 KiB
    // and have 64. If an input were left out of the derivation or of the lookup of kept keys, its
    // variant would give the reference key.
    StrongKeyParams variants[4] = {base, base, base, base};
    variants[0].salt[15] ^= 1;
    variants[1].memoryKiB = 72;
    variants[2].passes = 2;
    variants[3].lanes = 2;
    for (const StrongKeyParams& v : variants) {
        ASSERT_TRUE(DeriveStrongKey("pw", v, other));
        EXPECT_NE(0, memcmp(reference, other, StrongKeySize));
    }
    ASSERT_TRUE(DeriveStrongKey("pW", base, other));
    EXPECT_NE(0, memcmp(reference, other, StrongKeySize));
    ForgetStrongKeys();
}

// The derivation runs on a thread of its own while the caller waits in the
// pause; once the program is leaving, it is left running.
int waitsBegun = 0, waitsEnded = 0, pausesWhileDeriving = 0;
// Tests set this to play a program that is closing; the derivation reads it through the Leaving
// hook.
bool leaving = false;
void CountBegin() { ++waitsBegun; }
void CountEnd() { ++waitsEnded; }
bool Leaving() { return leaving; }
// Calls the platform's pause and not TheShareOps.pause, which points to this very function during
// these tests and would recurse without end.
void CountPause(uint32_t ms) {
    ++pausesWhileDeriving;
    PlatformShareOps.pause(ms);
}

// The hooks and counters are globals, so SetUp resets them for each test and TearDown puts the
// platform's operations and empty hooks back. Otherwise later tests would go on counting, or find
// the program leaving.
struct StrongKeyWaitTest : ::testing::Test {
    void SetUp() override {
        waitsBegun = waitsEnded = pausesWhileDeriving = 0;
        leaving = false;
        TheStrongKeyWait = StrongKeyWait{CountBegin, CountEnd, Leaving};
        TheShareOps.pause = CountPause;
    }
    void TearDown() override {
        TheStrongKeyWait = StrongKeyWait{nullptr, nullptr, nullptr};
        TheShareOps = PlatformShareOps;
        ForgetStrongKeys();
    }
};

TEST_F(StrongKeyWaitTest, TheKeyDerivedOnAWorkerIsTheKeyAndIsKept) {
    StrongKeyParams params;
    ASSERT_TRUE(NewStrongParams(4096, 2, 2, &params));
    uint8_t reference[StrongKeySize], key[StrongKeySize];
    // Derived outside the wait hooks: the counts of 1 below cover both calls, so this one began no
    // wait.
    ASSERT_TRUE(DeriveStrongKeyAfresh("pw", params, reference));
    ASSERT_TRUE(DeriveStrongKey("pw", params, key));
    EXPECT_EQ(0, memcmp(reference, key, StrongKeySize));
    EXPECT_EQ(1, waitsBegun);
    EXPECT_EQ(1, waitsEnded);
    EXPECT_TRUE(StrongKeyKept("pw", params));
    // The second request must be met from the kept key, which the unchanged count of begun waits
    // shows.
    ASSERT_TRUE(DeriveStrongKey("pw", params, key));
    EXPECT_EQ(1, waitsBegun) << "a kept key is not waited for";
}

TEST_F(StrongKeyWaitTest, ADerivationGivenUpFailsAtOnceAndKeepsNothing) {
    StrongKeyParams params;
    // The highest memory and passes make the derivation long, so it cannot well be finished by the
    // time the caller gives up.
    ASSERT_TRUE(NewStrongParams(StrongMaxMemoryKiB, StrongMaxPasses, 1, &params));
    leaving = true;
    uint8_t key[StrongKeySize];
    EXPECT_FALSE(DeriveStrongKey("pw", params, key));
    EXPECT_EQ(0, pausesWhileDeriving) << "not waited for at all";
    // The end hook runs for an abandoned wait too, so whatever a begin hook sets up is undone.
    EXPECT_EQ(1, waitsEnded);
    EXPECT_FALSE(StrongKeyKept("pw", params));
}

// Starts a derivation at the highest costs, leaves it running and exits:
// 0 when the derivation was given up and the process ended meanwhile.
void DeriveThenExit() {
    StrongKeyParams params;
    // Exit code 3 means the setup failed and 4 that a key was derived after all, so a failing
    // death test tells which it was.
    if (!NewStrongParams(StrongMaxMemoryKiB, StrongMaxPasses, StrongMaxLanes, &params)) exit(3);
    leaving = true;
    TheStrongKeyWait = StrongKeyWait{nullptr, nullptr, Leaving};
    uint8_t key[StrongKeySize];
    // exit runs the static destructors while the worker is still deriving, and that is the
    // situation under test.
    exit(DeriveStrongKey("pw", params, key) ? 4 : 0);
}

// The process ends with the derivation still under way on its thread.
TEST_F(StrongKeyWaitTest, TheProgramCanExitWhileADerivationRuns) {
    // This style starts the test program anew for the child instead of going on from a bare fork,
    // which matters because the test before may have left a derivation thread running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeriveThenExit(), ::testing::ExitedWithCode(0), "");
}

TEST(StrongKey, UnusableCostsAreRefusedAndTheDefaultsAreUsable) {
    StrongKeyParams p;
    // One lane at 7 KiB is just under Argon2's minimum of 8.
    EXPECT_FALSE(NewStrongParams(7, 1, 1, &p)) << "Argon2 needs 8 KiB a lane";
    EXPECT_FALSE(NewStrongParams(64, 0, 1, &p));
    EXPECT_FALSE(NewStrongParams(64, 1, 0, &p));
    EXPECT_FALSE(NewStrongParams(StrongMaxMemoryKiB * 2, 1, 1, &p));
    SafeFormat defaults;
    ASSERT_TRUE(NewStrongFormat(&defaults));
    EXPECT_TRUE(defaults.strong);
    // The default is at least 64 MiB, a thousand times what most tests here use.
    EXPECT_GE(defaults.params.memoryKiB, 64u * 1024);
    SafeFormat another;
    ASSERT_TRUE(NewStrongFormat(&another));
    EXPECT_NE(0, memcmp(defaults.params.salt, another.params.salt, StrongSaltSize)) << "a new salt each";
}

// A strong safe that others share, as a log-in holds it.
struct SharedStrongSafeTest : StrongSafeTest {
    StringList entries;
    ChangeList pending;
    SafeDigest known;
    SafeFormat held;  // the log-in's format
    bool keepStrong = false;  // as a desk that has seen the safe strong
    bool foundOn10 = false;   // the last commit was made on a 1.0 file

    // Saves with the fixture's format and loads the result as a shared safe, which fills entries,
    // known and held. An ASSERT in here leaves this helper and not the test that called it.
    void LogIn(const Entries& content) {
        ASSERT_TRUE(Save(content));
        uint32_t dropped = 0;
        ASSERT_EQ(SharedLoadDone, LoadSharedSafe(safe.c_str(), Password, entries, &known, &dropped, nullptr, nullptr, &held));
        ASSERT_TRUE(held.strong);
    }
    CommitResult Commit(const SafeFormat* chosen = nullptr, bool* rebased = nullptr) {
        SafeCommit commit;
        commit.path = safe.c_str();
        commit.readPassword = Password;
        commit.writePassword = Password;
        commit.entries = &entries;
        commit.pending = &pending;
        commit.known = &known;
        // A copy, because the commit may put the format it found on disk in its place; held takes
        // it over only after a save that succeeded.
        SafeFormat format = chosen ? *chosen : held;
        commit.format = &format;
        commit.formatChosen = chosen != nullptr;
        commit.keepStrong = keepStrong;
        CommitResult result = CommitSharedSafe(commit);
        // After another result the pending changes and the held format stay as they were, so the
        // commit could be tried again.
        if (result == CommitSaved) {
            pending.Clear();
            held = format;
        }
        if (rebased) *rebased = commit.rebased;
        foundOn10 = commit.rebased && commit.rebasedOn10;
        return result;
    }
    // The change goes into the entries and also into the pending list; the latter lets a commit
    // repeat it on a safe that someone else has changed meanwhile.
    void Make(SafeChange* change) {
        ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
        ASSERT_TRUE(pending.Push(change));
    }
    std::string Backup() {
        char path[PathBufferSize];
        EXPECT_TRUE(SafeCompanionPath(safe.c_str(), ".1.bak", path));
        return path;
    }
    // Reads the file afresh into a list of its own, so the tests compare what is on disk and not
    // what the log-in holds.
    Entries Stored(SafeFormat* format) {
        StringList list;
        EXPECT_TRUE(LoadSafeFile(safe.c_str(), Password, true, list, nullptr, format));
        return ListItems(list);
    }
};

TEST_F(SharedStrongSafeTest, ASaveWithNothingNewLeavesTheSafeAndItsBackupsAlone) {
    LogIn({"a\tb\tc"});
    std::string before = ReadWholeFile(safe);
    ASSERT_EQ(CommitSaved, Commit());
    // A strong save takes a new nonce, so equal bytes prove that nothing was written, not even the
    // same entries again.
    EXPECT_EQ(ReadWholeFile(safe), before);
    std::string unused;
    EXPECT_FALSE(ReadWholeFile(Backup(), &unused)) << "no backup of a safe that was not replaced";

    Make(NewAddChange("x\ty\tz"));
    ASSERT_EQ(CommitSaved, Commit());
    SafeFormat format;
    // Added entries gain further fields in the strong layout, so the comparison is cut down to the
    // classic ones.
    EXPECT_EQ(ClassicFields(Stored(&format)), Entries({"a\tb\tc", "x\ty\tz"}));
    EXPECT_TRUE(format.strong);
    EXPECT_TRUE(SameParams(format.params, held.params)) << "the salt stays with the password";
    EXPECT_EQ(ReadWholeFile(Backup()), before) << "the replaced strong safe is the backup";
}

// A desk that keeps the strong key takes no 1.0 file in its place as the
// format: it is written over strong, its entries kept, even with nothing
// pending; a strong one found is taken as ever.
TEST_F(SharedStrongSafeTest, KeepingTheStrongKeyA10FileInItsPlaceIsWrittenOverStrong) {
    LogIn({"a\tb\tc"});
    StringList theirs;
    FillList(theirs, {"a\tb\tc", "o\tl\td"});
    // Saved without a format, which writes a 1.0 record: another desk has replaced the strong
    // safe.
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), theirs, Password));
    keepStrong = true;
    bool rebased = false;
    ASSERT_EQ(CommitSaved, Commit(nullptr, &rebased));
    EXPECT_TRUE(rebased);
    EXPECT_TRUE(foundOn10);
    EXPECT_TRUE(held.strong);
    SafeFormat stored;
    EXPECT_EQ(ClassicFields(Stored(&stored)), Entries({"a\tb\tc", "o\tl\td"}));
    EXPECT_TRUE(stored.strong);
    EXPECT_TRUE(IsStrongSafeFile(Backup().c_str())) << "the 1.0 file is kept strong";

    // Once strong, nothing pending and nothing changed: nothing written.
    std::string before = ReadWholeFile(safe);
    // The commit before brought known up to date with the file it wrote, so this one finds no
    // difference and does not rebase.
    ASSERT_EQ(CommitSaved, Commit());
    EXPECT_FALSE(foundOn10);
    EXPECT_EQ(before, ReadWholeFile(safe));
}

TEST_F(SharedStrongSafeTest, AFormatChosenElsewhereIsKeptAndOneChosenHereIsWritten) {
    LogIn({"a\tb\tc"});
    // Another desk turns the strong key off and adds an entry.
    StringList theirs;
    FillList(theirs, {"a\tb\tc", "t\th\tm"});
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), theirs, Password));
    // Made on entries that lack the other desk's addition; the commit has to bring both together.
    Make(NewAddChange("m\ti\tne"));
    bool rebased = false;
    ASSERT_EQ(CommitSaved, Commit(nullptr, &rebased));
    EXPECT_TRUE(rebased);
    EXPECT_FALSE(held.strong) << "the log-in takes the format it found";
    SafeFormat format;
    // Compared without ClassicFields, since a 1.0 safe stores just the three fields.
    EXPECT_EQ(Stored(&format), Entries({"a\tb\tc", "t\th\tm", "m\ti\tne"}));
    EXPECT_FALSE(format.strong);

    // Chosen here: written so even over a safe changed elsewhere meanwhile.
    FillList(theirs, {"a\tb\tc", "t\th\tm", "m\ti\tne", "n\te\tw"});
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), theirs, Password));
    SafeFormat strong = SmallStrongFormat();
    // Nothing is pending any more, so the chosen format alone makes this commit write. The entry
    // added elsewhere must still survive it.
    ASSERT_EQ(CommitSaved, Commit(&strong, &rebased));
    EXPECT_TRUE(rebased);
    EXPECT_EQ(ClassicFields(Stored(&format)), Entries({"a\tb\tc", "t\th\tm", "m\ti\tne", "n\te\tw"}));
    EXPECT_TRUE(format.strong);
    // The salt and costs must be those of the chosen format, not those held from the first log-in.
    EXPECT_TRUE(SameParams(format.params, strong.params));
}

}  // namespace
