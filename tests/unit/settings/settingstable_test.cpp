// Every setting as it is read and written, one row of cases each: its
// registry name, its default when neither hive has it, what a stored number
// is kept as (within the range, or 0 and 1 for an on/off setting), the local
// machine's value over the current user's, and the write, kept the same way,
// to both hives, local machine first.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "fakeregistry.h"
#include "settings/settingstable.h"

namespace {

struct Kept {
    int32_t stored, read;
};

// Any number but 0 is on.
const std::vector<Kept> OnOff = {{0, 0}, {1, 1}, {7, 1}, {5, 1}, {-1, 1}, {INT32_MIN, 1},
                                 {INT32_MAX, 1}};

const struct NumberSetting {
    SettingId id;
    const char* name;
    int32_t absent;
    std::vector<Kept> cases;
} NumberSettings[] = {
    // The sort is kept as it is stored.
    {SettingLastSort, "Last_Sort", 2,
     {{0, 0}, {5, 5}, {9, 9}, {-20, -20}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}}},
    {SettingTaskbarOnly, "Store_On_Taskbar_Only", 0, OnOff},
    {SettingIdleMinutes, "Idle_Minutes", 5,
     {{0, 0}, {1, 1}, {12, 12}, {30, 30}, {1440, 1440}, {1441, 1440}, {-1, 0}, {INT32_MIN, 0},
      {INT32_MAX, 1440}}},
    {SettingTypingHotkey, "Global_Hotkey", 1, OnOff},
    {SettingLogOutWhenHidden, "Logout_On_Hide", 0, OnOff},
    {SettingClipboardSeconds, "Clipboard_Seconds", 12,
     {{5, 5}, {4, 5}, {0, 5}, {-7, 5}, {30, 30}, {300, 300}, {301, 300}, {1000, 300},
      {INT32_MIN, 5}, {INT32_MAX, 300}}},
    {SettingShowSelectedPasswords, "Show_Selected_Passwords", 1, OnOff},
    {SettingNewUsersStrong, "New_Users_Strong", 0, OnOff},
};

class SettingsTableTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { ExpectClosed(); }
    // No key may stay open between operations.
    void ExpectClosed() {
        EXPECT_EQ(reg.openKeys, 0);
        EXPECT_FALSE(store.keyOpen);
    }
    // Empty hives for the next case, once the last one closed its keys.
    void Fresh() {
        ExpectClosed();
        reg = FakeRegistry();
        UseFakeRegistry(&reg);
        PrepareStore(&store);
    }
    std::vector<std::string> BothHives(const char* name) {
        return {std::string("LM:") + name, std::string("CU:") + name};
    }

    FakeRegistry reg;
    SettingsStore store;
};

TEST_F(SettingsTableTest, EverySettingHasItsCases) {
    std::set<int> covered = {SettingLastUsername};  // the text, below
    for (const NumberSetting& s : NumberSettings)
        EXPECT_TRUE(covered.insert(s.id).second) << s.name;
    for (int id = 0; id < SettingCount; ++id) EXPECT_EQ(1u, covered.count(id)) << "setting " << id;
}

TEST_F(SettingsTableTest, AbsentFromBothHivesReadsTheDefaultAfterAskingBoth) {
    for (const NumberSetting& s : NumberSettings) {
        SCOPED_TRACE(s.name);
        Fresh();
        EXPECT_EQ(s.absent, ReadSetting(store, s.id));
        EXPECT_EQ(BothHives(s.name), reg.CallsOf("query"));
        // Neither hive can be opened: the default all the same.
        Fresh();
        reg.lm().failOpen = true;
        reg.cu().failOpen = true;
        reg.PutNumber(HiveCurrentUser, s.name, s.absent == 0 ? 1 : 0);
        EXPECT_EQ(s.absent, ReadSetting(store, s.id));
    }
}

TEST_F(SettingsTableTest, AStoredNumberIsKeptWithinTheRangeAndTheLocalMachineWins) {
    for (const NumberSetting& s : NumberSettings) {
        for (const Kept& c : s.cases) {
            SCOPED_TRACE(testing::Message() << s.name << " stored " << c.stored);
            Fresh();
            reg.PutNumber(HiveCurrentUser, s.name, c.stored);
            EXPECT_EQ(c.read, ReadSetting(store, s.id));

            // The current user's value is one that reads differently.
            const Kept* other = nullptr;
            for (const Kept& o : s.cases)
                if (o.read != c.read) other = &o;
            ASSERT_NE(other, nullptr);
            Fresh();
            reg.PutNumber(HiveLocalMachine, s.name, c.stored);
            reg.PutNumber(HiveCurrentUser, s.name, other->stored);
            EXPECT_EQ(c.read, ReadSetting(store, s.id));
            EXPECT_EQ(std::vector<std::string>{std::string("LM:") + s.name}, reg.CallsOf("query"));
        }
    }
}

TEST_F(SettingsTableTest, AWriteIsKeptWithinTheRangeAndGoesToBothHivesAsANumber) {
    for (const NumberSetting& s : NumberSettings) {
        for (const Kept& c : s.cases) {
            SCOPED_TRACE(testing::Message() << s.name << " written " << c.stored);
            Fresh();
            WriteSetting(store, s.id, c.stored);
            EXPECT_EQ(BothHives(s.name), reg.CallsOf("set"));
            for (Hive hive : {HiveLocalMachine, HiveCurrentUser}) {
                int32_t value = 0;
                ASSERT_TRUE(reg.NumberOf(hive, s.name, &value));
                EXPECT_EQ(c.read, value);
                EXPECT_EQ(RegTypeNone, reg.hives[hive].values[s.name].type);
            }
            EXPECT_EQ(c.read, ReadSetting(store, s.id));
        }
    }
}

TEST_F(SettingsTableTest, TheLastUserNameIsATextEmptyByDefault) {
    char name[30];
    memset(name, '@', sizeof name);
    ReadTextSetting(store, SettingLastUsername, name, sizeof name);
    EXPECT_STREQ("", name);
    EXPECT_EQ(BothHives("Last_Username"), reg.CallsOf("query"));

    reg.PutString(HiveCurrentUser, "Last_Username", "bob");
    ReadTextSetting(store, SettingLastUsername, name, sizeof name);
    EXPECT_STREQ("bob", name);
    reg.PutString(HiveLocalMachine, "Last_Username", "alice");
    ReadTextSetting(store, SettingLastUsername, name, sizeof name);
    EXPECT_STREQ("alice", name);

    Fresh();
    WriteTextSetting(store, SettingLastUsername, "carol");
    EXPECT_EQ(BothHives("Last_Username"), reg.CallsOf("set"));
    for (const FakeHive& hive : reg.hives) {
        const FakeValue& text = hive.values.at("Last_Username");
        EXPECT_EQ(RegTypeSz, text.type);
        EXPECT_EQ(std::string("carol\0", 6), text.bytes);
    }
}

}  // namespace
