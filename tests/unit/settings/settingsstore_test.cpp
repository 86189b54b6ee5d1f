// The settings store over an in-memory pair of hives.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fakeregistry.h"
#include "settings/settingsstore.h"

namespace {

// Each test runs a settings store against a fake registry with a local machine hive and a current
// user hive, then checks the results and what the fake recorded. Reads try the local machine
// first, then the current user, then the caller's default, while writes go to both hives. The fake
// is put in place before the store is prepared, and the check after each test that no key is open
// makes every fixture test a test of opening and closing too. The last test needs a store without
// a registry and does not use the fixture.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFakeRegistry(&reg);
        PrepareStore(&store);
    }
    void TearDown() override {
        // No key may stay open between operations.
        EXPECT_EQ(reg.openKeys, 0);
        EXPECT_FALSE(store.keyOpen);
    }

    // The buffer is one byte longer than the capacity passed on and is filled with '@', so bytes
    // the store failed to set show up in the result. The conversion stops at the first zero byte
    // and so relies on the store to terminate the text. Capacity 0 must not be used here, because
    // the store then writes nothing.
    std::string ReadName(uint32_t capacity = 30, const char* fallback = "") {
        std::vector<char> buffer(capacity + 1, '@');
        store.ReadString("Last_Username", buffer.data(), capacity, fallback);
        return std::string(buffer.data());
    }

    FakeRegistry reg;
    SettingsStore store;
};

TEST_F(SettingsStoreTest, FirstStartCreatesTheKeyInBothHivesAndYieldsDefaults) {
    EXPECT_EQ(ReadName(), "");
    int32_t sort = -1;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 2);
    int32_t taskbar = -1;
    store.ReadNumber("Store_On_Taskbar_Only", &taskbar, 0);
    EXPECT_EQ(taskbar, 0);

    for (const FakeHive& hive : reg.hives) {
        EXPECT_TRUE(hive.keyCreated);
        EXPECT_EQ(hive.createdPath, "Software\\Nimbrook\\Nimbrook Hushcabinet\\1.x");
        EXPECT_EQ(hive.createdClass, "Nimbrook Hushcabinet");
    }
}

TEST_F(SettingsStoreTest, LocalMachineValueWinsOverCurrentUser) {
    reg.PutString(HiveLocalMachine, "Last_Username", "alice");
    reg.PutString(HiveCurrentUser, "Last_Username", "bob");
    // The hives hold different values, so the result tells which one was read.
    reg.PutNumber(HiveLocalMachine, "Last_Sort", 3);
    reg.PutNumber(HiveCurrentUser, "Last_Sort", 4);

    EXPECT_EQ(ReadName(), "alice");
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 3);
}

TEST_F(SettingsStoreTest, CurrentUserValueIsReadWhenLocalMachineLacksIt) {
    reg.PutString(HiveCurrentUser, "Last_Username", "bob");
    reg.PutNumber(HiveCurrentUser, "Last_Sort", 9);

    EXPECT_EQ(ReadName(), "bob");
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 9);  // taken unchanged, not clamped
}

TEST_F(SettingsStoreTest, DefaultWhenNeitherHiveHasTheValue) {
    EXPECT_EQ(ReadName(30, "carol"), "carol");
    // A null default counts as an empty string.
    EXPECT_EQ(ReadName(30, nullptr), "");
    int32_t number = 0;
    store.ReadNumber("Missing", &number, -7);
    EXPECT_EQ(number, -7);
}

TEST_F(SettingsStoreTest, StringsLongerThanTheBufferCountAsAbsent) {
    const std::string fits(29, 'a');     // 29 characters and the terminator: 30 bytes
    const std::string tooLong(30, 'b');  // 31 bytes

    reg.PutString(HiveLocalMachine, "Last_Username", fits);
    EXPECT_EQ(ReadName(30), fits);

    // This text needs 31 bytes and the buffer has 30, so the local machine counts as lacking the
    // value and the search moves on to "bob". A long value is passed over, not cut.
    reg.PutString(HiveLocalMachine, "Last_Username", tooLong);
    reg.PutString(HiveCurrentUser, "Last_Username", "bob");
    EXPECT_EQ(ReadName(30), "bob");

    reg.PutString(HiveCurrentUser, "Last_Username", tooLong);
    EXPECT_EQ(ReadName(30, "dave"), "dave");

    char buffer[30];
    // Reading from one named hive has no default to fall back on and reports the absence by
    // returning false.
    EXPECT_FALSE(store.ReadStringFrom(HiveLocalMachine, "Last_Username", buffer, 30));
}

TEST_F(SettingsStoreTest, StoredTextWithoutTerminatorIsTerminatedInsideTheBuffer) {
    // Another writer may leave the terminator out.
    reg.PutBytes(HiveLocalMachine, "Short", RegTypeSz, "abcde");
    reg.PutBytes(HiveLocalMachine, "Full", RegTypeSz, std::string(10, 'x'));

    char buffer[10];
    // With '@' behind the five stored bytes, a missing terminator would give "abcde@" and more.
    memset(buffer, '@', sizeof buffer);
    ASSERT_TRUE(store.ReadStringFrom(HiveLocalMachine, "Short", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abcde");

    memset(buffer, '@', sizeof buffer);
    ASSERT_TRUE(store.ReadStringFrom(HiveLocalMachine, "Full", buffer, sizeof buffer));
    // The ten stored bytes fill the buffer, so the last 'x' gives way to the terminator and nine
    // remain. This differs from a value larger than the buffer, which counts as absent.
    EXPECT_EQ(std::string(buffer), std::string(9, 'x'));
}

TEST_F(SettingsStoreTest, DefaultThatDoesNotFitYieldsEmptyNotShortened) {
    struct Case {
        const char* fallback;
        const char* expected;
    } cases[] = {
        {"123456789", "123456789"},  // 9 characters + terminator = capacity
        {"1234567890", ""},          // as long as the capacity
        {"123456789012", ""},        // longer
        {"", ""},
    };
    for (const Case& c : cases) {
        // Nothing is stored, so each row reaches the default.
        EXPECT_EQ(ReadName(10, c.fallback), c.expected) << c.fallback;
    }
}

TEST_F(SettingsStoreTest, CapacityZeroReadsNothingAndWritesNothing) {
    // The value exists and is as short as text can be, so the refusal below comes from the
    // capacity alone.
    reg.PutString(HiveLocalMachine, "Last_Username", "");
    char buffer[4] = {'@', '@', '@', '\0'};
    EXPECT_FALSE(store.ReadStringFrom(HiveLocalMachine, "Last_Username", buffer, 0));
    EXPECT_TRUE(reg.calls.empty());  // not even the key was opened

    // With no room even for a terminator, neither the default nor a zero byte may be written.
    store.ReadString("Last_Username", buffer, 0, "x");
    EXPECT_STREQ(buffer, "@@@");
}

TEST_F(SettingsStoreTest, NumbersOfAnyTypeUpToFourBytesAreRead) {
    // The same four-byte number is accepted under either type.
    reg.PutNumber(HiveLocalMachine, "AsNone", -123456, RegTypeNone);
    reg.PutNumber(HiveLocalMachine, "AsDword", 0x01020304, RegTypeDword);
    reg.PutBytes(HiveLocalMachine, "TooWide", RegTypeNone, std::string(8, '\x01'));
    reg.PutNumber(HiveCurrentUser, "TooWide", 55);

    int32_t value = 0;
    store.ReadNumber("AsNone", &value, 0);
    EXPECT_EQ(value, -123456);
    store.ReadNumber("AsDword", &value, 0);
    EXPECT_EQ(value, 0x01020304);

    // More than 4 bytes counts as absent in that hive.
    store.ReadNumber("TooWide", &value, 0);
    EXPECT_EQ(value, 55);
    // Now only the eight-byte value is left, so the read has to end at the default.
    reg.cu().values.erase("TooWide");
    store.ReadNumber("TooWide", &value, 2);
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(store.ReadNumberFrom(HiveLocalMachine, "TooWide", &value));
}

TEST_F(SettingsStoreTest, WritesGoToBothHivesLocalMachineFirst) {
    store.WriteNumber("Last_Sort", -20);
    store.WriteString("Last_Username", "alice");

    // Each value reaches both hives before the next one is written.
    EXPECT_EQ(reg.CallsOf("set"), (std::vector<std::string>{
                                      "LM:Last_Sort", "CU:Last_Sort",
                                      "LM:Last_Username", "CU:Last_Username"}));
    for (const FakeHive& hive : reg.hives) {
        const FakeValue& number = hive.values.at("Last_Sort");
        EXPECT_EQ(number.type, RegTypeNone);
        // -20 is 0xFFFFFFEC, stored with its lowest byte first.
        EXPECT_EQ(number.bytes, std::string("\xEC\xFF\xFF\xFF", 4));
        const FakeValue& text = hive.values.at("Last_Username");
        EXPECT_EQ(text.type, RegTypeSz);
        // The length 6 is given because the terminator is part of the stored bytes, and a plain
        // literal would end before it.
        EXPECT_EQ(text.bytes, std::string("alice\0", 6));
    }
}

TEST_F(SettingsStoreTest, EveryOperationOpensCallsAndClosesPerHive) {
    store.WriteNumber("Last_Sort", 1);
    int32_t value = 0;
    // The value is in neither hive, so this read has to go through both.
    store.ReadNumber("Missing", &value, 0);

    std::vector<std::string> sequence;
    for (const FakeCall& call : reg.calls) {
        sequence.push_back(std::string(call.hive == HiveLocalMachine ? "LM " : "CU ") + call.op);
    }
    // The local machine key is closed before the current user key is opened, so no two keys are
    // open at once.
    EXPECT_EQ(sequence, (std::vector<std::string>{
                            "LM open", "LM set", "LM close", "CU open", "CU set", "CU close",
                            "LM open", "LM query", "LM close", "CU open", "CU query", "CU close"}));
}

TEST_F(SettingsStoreTest, HiveThatCannotBeOpenedIsSkipped) {
    for (Hive failing : {HiveLocalMachine, HiveCurrentUser}) {
        Hive other = failing == HiveLocalMachine ? HiveCurrentUser : HiveLocalMachine;
        FakeRegistry fresh;
        // The store is not prepared again, so it must reach the new fake through this call alone.
        UseFakeRegistry(&fresh);
        fresh.hives[failing].failOpen = true;
        // Written earlier, when the hive was still usable: now unreachable.
        fresh.PutString(failing, "Last_Username", "stale");

        store.WriteString("Last_Username", "alice");
        store.WriteNumber("Last_Sort", 5);
        EXPECT_EQ(fresh.hives[other].values.at("Last_Username").bytes, std::string("alice\0", 6));
        // The failed hive keeps its old text. When that hive is the local machine, "stale" would
        // win the read below if it could still be reached.
        EXPECT_EQ(fresh.hives[failing].values.at("Last_Username").bytes, std::string("stale\0", 6));
        EXPECT_FALSE(fresh.Has(failing, "Last_Sort"));

        char name[30];
        store.ReadString("Last_Username", name, sizeof name, "");
        EXPECT_STREQ(name, "alice");
        int32_t sort = 0;
        store.ReadNumber("Last_Sort", &sort, 2);
        EXPECT_EQ(sort, 5);
        // TearDown looks only at the fixture's own registry, so this one is checked here.
        EXPECT_EQ(fresh.openKeys, 0);
        // The fixture's fake is put back before the local one is destroyed at the end of the
        // round.
        UseFakeRegistry(&reg);
    }
}

TEST_F(SettingsStoreTest, NeitherHiveUsableGivesDefaultsAndEmptyName) {
    reg.lm().failOpen = true;
    reg.cu().failOpen = true;
    reg.PutString(HiveCurrentUser, "Last_Username", "bob");
    EXPECT_EQ(ReadName(30, ""), "");
    int32_t taskbar = 0;
    store.ReadNumber("Store_On_Taskbar_Only", &taskbar, 1);
    EXPECT_EQ(taskbar, 1);
    store.WriteNumber("Last_Sort", 1);
    EXPECT_FALSE(reg.Has(HiveLocalMachine, "Last_Sort"));
    EXPECT_FALSE(reg.Has(HiveCurrentUser, "Last_Sort"));
}

TEST(SettingsStoreWithoutRegistry, ReadsYieldDefaultsAndWritesAreDropped) {
    SettingsStore store;
    store.registry = nullptr;
    store.BuildKeyPath("Nimbrook", "Nimbrook Hushcabinet", "1");
    store.WriteNumber("Last_Sort", 4);
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 2);
    // The old text shows that an empty default still overwrites the buffer.
    char name[30] = "garbage";
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(store.keyOpen);
}

}  // namespace
