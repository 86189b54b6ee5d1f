// The settings store on the real registry of both hives.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "settings/registry.h"
#include "settings/settingsstore.h"
#include "settings/settingstable.h"
#include "testkey.h"

namespace {

// Adds nothing to TestKeyFixture. It gives these tests their own suite name, and they work through
// the inherited store, keyPath and productName.
class RegistryStoreTest : public TestKeyFixture {};

TEST_F(RegistryStoreTest, FirstReadCreatesTheKeyWithItsClassInBothHives) {
    // The key has to be missing at the start, because Windows takes a key's class only when the
    // key is created.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
    // Starting from -1, neither the default nor a stored value, shows that the read itself put 2
    // there.
    int32_t sort = -1;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 2);
    char name[30] = "garbage";
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "");

    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        char keyClass[64] = "";
        // On input the size counts the terminator, on return it does not.
        DWORD classSize = sizeof keyClass;
        EXPECT_EQ(RegQueryInfoKeyA(key, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(keyClass), productName);
        RegCloseKey(key);
    }
}

TEST_F(RegistryStoreTest, WritesLandInBothHivesWithTheirTypes) {
    store.WriteString("Last_Username", "alice");
    store.WriteNumber("Last_Sort", -20);

    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Starts as a type the store does not write, so REG_SZ below has to come from the
        // registry.
        DWORD type = 0xFFFF;
        std::string bytes;
        ASSERT_TRUE(GetRaw(root, "Last_Username", &type, &bytes));
        EXPECT_EQ(type, (DWORD)REG_SZ);
        // The explicit length 6 keeps the terminator in the expected text: five letters and the
        // zero byte are stored.
        EXPECT_EQ(bytes, std::string("alice\0", 6));
        int32_t number = 0;
        ASSERT_TRUE(GetNumber(root, "Last_Sort", &number));
        EXPECT_EQ(number, -20);
    }

    char name[30];
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "alice");
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, -20);
}

TEST_F(RegistryStoreTest, LocalMachineFirstThenCurrentUser) {
    // The sizes count the terminator: 5 + 1 for "alice", 3 + 1 for "bob".
    PutRaw(HKEY_LOCAL_MACHINE, "Last_Username", REG_SZ, "alice", 6);
    PutRaw(HKEY_CURRENT_USER, "Last_Username", REG_SZ, "bob", 4);
    // Only the current user has a sort, so the read must go on past the local machine and return
    // 4, not the default 2.
    int32_t cuOnly = 4;
    PutRaw(HKEY_CURRENT_USER, "Last_Sort", REG_NONE, &cuOnly, 4);

    char name[30];
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "alice");
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 4);
}

TEST_F(RegistryStoreTest, DwordFromAnotherWriterReadsAsANumberAndWiderValuesDoNot) {
    DWORD dword = 1;
    PutRaw(HKEY_LOCAL_MACHINE, "Store_On_Taskbar_Only", REG_DWORD, &dword, sizeof dword);
    EXPECT_EQ(1, ReadSetting(store, SettingTaskbarOnly));
    // ReadNumber gives the stored number as it is, sign included; no range is applied at this
    // level.
    int32_t negative = -5;
    PutRaw(HKEY_LOCAL_MACHINE, "Last_Sort", REG_DWORD, &negative, 4);
    int32_t value = 0;
    store.ReadNumber("Last_Sort", &value, 2);
    EXPECT_EQ(value, -5);

    // Eight bytes do not fit a 32-bit number, so the value counts as absent and the default 2
    // comes back, neither the low half, 3, nor the -5 left from the read before.
    long long wide = 3;
    PutRaw(HKEY_LOCAL_MACHINE, "Wide", REG_QWORD, &wide, sizeof wide);
    store.ReadNumber("Wide", &value, 2);
    EXPECT_EQ(value, 2);
}

TEST_F(RegistryStoreTest, StringSizeRulesOnTheRealRegistry) {
    // With its terminator this text takes 30 bytes and just fills name; the next one takes 31 and
    // is a byte too long.
    const std::string fits(29, 'a');
    const std::string tooLong(30, 'b');
    char name[30];

    PutRaw(HKEY_LOCAL_MACHINE, "Last_Username", REG_SZ, fits.c_str(), (DWORD)fits.size() + 1);
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_EQ(std::string(name), fits);

    // A text that does not fit is passed over whole, not cut short, so the current user's "bob" is
    // read instead.
    PutRaw(HKEY_LOCAL_MACHINE, "Last_Username", REG_SZ, tooLong.c_str(), (DWORD)tooLong.size() + 1);
    PutRaw(HKEY_CURRENT_USER, "Last_Username", REG_SZ, "bob", 4);
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "bob");

    // Now neither hive has a text that fits, which leaves the default.
    PutRaw(HKEY_CURRENT_USER, "Last_Username", REG_SZ, tooLong.c_str(), (DWORD)tooLong.size() + 1);
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "");

    // Stored without its terminator, filling the buffer exactly.
    PutRaw(HKEY_LOCAL_MACHINE, "Raw", REG_BINARY, fits.c_str(), 30);
    memset(name, '@', sizeof name);
    ASSERT_TRUE(store.ReadStringFrom(HiveLocalMachine, "Raw", name, sizeof name));
    EXPECT_EQ(std::string(name), fits);
}

// The local-machine hive refuses to open, the current user's is the real one.
long RefuseLocalMachine(Hive hive, const char* path, const char* keyClass, RegKey* key) {
    // Refusing before the real createKey is called means that no key is opened or created in this
    // hive.
    if (hive == HiveLocalMachine) return ERROR_ACCESS_DENIED;
    return PlatformRegistryOps.createKey(hive, path, keyClass, key);
}

TEST_F(RegistryStoreTest, LocalMachineThatCannotBeOpenedIsSkipped) {
    // Only createKey is replaced. The other three calls stay real, so the current user's values
    // are truly written and read back. The initializers go by position and must follow the member
    // order of RegistryOps.
    const RegistryOps currentUserOnly = {RefuseLocalMachine, PlatformRegistryOps.setValue,
                                         PlatformRegistryOps.queryValue,
                                         PlatformRegistryOps.closeKey};
    // Left there by someone who could write the local machine hive.
    PutRaw(HKEY_LOCAL_MACHINE, "Last_Username", REG_SZ, "admin", 6);
    // The store is given the table's address, so the table must live for as long as the store
    // makes calls through it.
    store.registry = &currentUserOnly;

    // A refused local machine must not stop the write to the current user's hive, which comes
    // second.
    store.WriteString("Last_Username", "alice");
    store.WriteNumber("Last_Sort", 3);

    DWORD type;
    std::string bytes;
    // The old "admin" is still there and no sort has appeared, so neither write reached the local
    // machine.
    ASSERT_TRUE(GetRaw(HKEY_LOCAL_MACHINE, "Last_Username", &type, &bytes));
    EXPECT_EQ(bytes, std::string("admin\0", 6));
    EXPECT_FALSE(GetRaw(HKEY_LOCAL_MACHINE, "Last_Sort", &type, &bytes));
    ASSERT_TRUE(GetRaw(HKEY_CURRENT_USER, "Last_Username", &type, &bytes));
    EXPECT_EQ(bytes, std::string("alice\0", 6));

    char name[30];
    // A readable local machine would win with "admin"; getting "alice" shows that the read skips
    // the refused hive too.
    store.ReadString("Last_Username", name, sizeof name, "");
    EXPECT_STREQ(name, "alice");
    int32_t sort = 0;
    store.ReadNumber("Last_Sort", &sort, 2);
    EXPECT_EQ(sort, 3);
}

}  // namespace
